/*
 * Shows the outcome of a run as a summary and a list of troubles, which can be copied, and opens
 * the output folder. ShowReport fills the widgets from a run record and may be called again for a
 * later run, as it replaces all it set before. It also keeps the folder for OpenFolder and the
 * longest line's width for sizeHint, while Text reads the report back from the widgets.
 */
#include "ui/report_form.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "convert/run_report.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace quorvel::ui {

TReportForm::TReportForm(QWidget* parent) : TFittingDialog(parent) {
  setObjectName(QStringLiteral("ReportForm"));
  setWindowTitle(QStringLiteral("Conversion report"));
  const double scale = LayoutScale();
  setFont(FormFont(Scaled(13, scale)));
  QVBoxLayout* layout = &ContentLayout();

  summaryLabel = new QLabel(this);
  summaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  summaryLabel->setWordWrap(true);
  summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  summaryLabel->setAccessibleName(QStringLiteral("Summary"));
  layout->addWidget(summaryLabel);

  detailsText = new QPlainTextEdit(this);
  detailsText->setObjectName(QStringLiteral("DetailsText"));
  detailsText->setReadOnly(true);
  // Each line stays whole, which is what lets sizeHint work from the longest one.
  detailsText->setLineWrapMode(QPlainTextEdit::NoWrap);
  detailsText->setAccessibleName(QStringLiteral("Details"));
  detailsText->setMinimumHeight(Scaled(160, scale));
  layout->addWidget(detailsText, 1);

  auto* buttons = new QDialogButtonBox(this);
  openFolderButton = buttons->addButton(QStringLiteral("&Open the folder"), QDialogButtonBox::ActionRole);
  openFolderButton->setObjectName(QStringLiteral("OpenFolderButton"));
  copyButton = buttons->addButton(QStringLiteral("&Copy the report"), QDialogButtonBox::ActionRole);
  copyButton->setObjectName(QStringLiteral("CopyButton"));
  closeButton = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  closeButton->setObjectName(QStringLiteral("CloseButton"));
  closeButton->setDefault(true);
  connect(openFolderButton, &QPushButton::clicked, this, &TReportForm::OpenFolder);
  connect(copyButton, &QPushButton::clicked, this, &TReportForm::CopyText);
  // Close has the reject role and so ends the dialog; the two action buttons leave it open.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  SetButtons(buttons);
  layout->parentWidget()->setMinimumWidth(Scaled(520, scale));
}

void TReportForm::ShowReport(const TRunRecord& record) {
  const TRunReport report = ReportOf(record);
  summaryLabel->setText(QString::fromStdString(report.summary));
  // Each kind of trouble under its heading, its files indented.
  std::string details;
  for (const TReportSection& section : report.sections) {
    details += section.heading + ":\n";
    for (const std::string& line : section.lines) details += "  " + line + "\n";
  }
  detailsText->setPlainText(QString::fromStdString(details));
  // Measured before FitToScreen, so that a size asked for from then on fits this report and not
  // the one before.
  longestLine_ = 0;
  const QFontMetrics metrics(detailsText->font());
  for (const QString& line : detailsText->toPlainText().split(QLatin1Char('\n'))) {
    longestLine_ = std::max(longestLine_, metrics.horizontalAdvance(line));
  }
  // A run without trouble has no sections, so the empty box is hidden and sizeHint leaves it out.
  detailsText->setVisible(!details.empty());
  outputFolder_ = QString::fromStdString(record.outputFolder);
  // Nothing to open where no folder was made.
  openFolderButton->setEnabled(record.total > 0 && record.outputFolderFailure.empty());
  FitToScreen();
  show();
  raise();
  activateWindow();
}

QSize TReportForm::sizeHint() const {
  QSize hint = TFittingDialog::sizeHint();
  // isHidden() tells of an explicit hide even before the dialog is on screen, where isVisible()
  // would be false for a box that is about to show.
  if (detailsText->isHidden()) return hint;
  const QMargins outer = layout()->contentsMargins();
  const QMargins inner = detailsText->parentWidget()->layout()->contentsMargins();
  // All that takes width beside the text: both layouts' margins, the frame and document margin on
  // either side, and room for a vertical scroll bar.
  const int around = outer.left() + outer.right() + inner.left() + inner.right() + 2 * detailsText->frameWidth() +
                     2 * static_cast<int>(std::ceil(detailsText->document()->documentMargin())) +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Only ever widens: a longest line of 600 with 60 around it makes a hint of 520 into 660, while
  // a line of 300 leaves it at 520.
  hint.setWidth(std::max(hint.width(), longestLine_ + around));
  return hint;
}

QString TReportForm::Text() const {
  const QString details = detailsText->toPlainText();
  // A blank line parts summary and details; without details the summary just ends its line.
  return details.isEmpty() ? summaryLabel->text() + QLatin1Char('\n')
                           : summaryLabel->text() + QStringLiteral("\n\n") + details;
}

void TReportForm::OpenFolder() {
  // fromLocalFile escapes characters such as # and %, which would change meaning in a URL parsed
  // from plain text. openUrl returns false when nothing could be started, and the user is then
  // told the path.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(outputFolder_))) {
    ErrorBox(this, QStringLiteral("No file manager could be started to show the folder ") +
                       QDir::toNativeSeparators(outputFolder_));
  }
}

void TReportForm::CopyText() { QGuiApplication::clipboard()->setText(Text()); }

}  // namespace quorvel::ui

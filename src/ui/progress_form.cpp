/*
 * Shows how far a conversion run has come and passes on the wish to stop it. ShowProgress starts a
 * run and must come before ReportFile, which uses the time estimate it creates; HideProgress ends
 * the display. The button, Esc and the close box all lead to Cancel, and the button's enabled
 * state records whether the run shown has been cancelled yet.
 */
#include "ui/progress_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

#include "ui/controls.h"

namespace quorvel::ui {
namespace {

QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

TProgressForm::TProgressForm(QWidget* parent) : QWidget(parent, Qt::Tool), scale_(LayoutScale()) {
  setObjectName(QStringLiteral("ProgressForm"));
  // CustomizeWindowHint drops the default window decorations, so just the title and close box
  // named here are asked for.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Progress..."));
  // Closing it only hides it (a QWidget's default), and must never end the
  // program while the main window is still open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(Scaled(452, scale_), Scaled(174, scale_));
  setFont(FormFont(Scaled(13, scale_)));
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(silver);
  setAutoFillBackground(true);

  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  Place(progressBar, 10, 70, 431, 16, scale_);

  convertingCaption = MakeLabel(QStringLiteral("Label1"), QStringLiteral("Converting:"), this);
  Place(convertingCaption, 10, 40, 54, 13, scale_);
  FitLabel(convertingCaption, convertingCaption->width(), convertingCaption->height());

  fileNameLabel = MakeLabel(QStringLiteral("ConvertingLabel"), QStringLiteral("ConvertingLabel"), this);
  QPalette grey = fileNameLabel->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  fileNameLabel->setPalette(grey);
  Place(fileNameLabel, 10, 55, 77, 13, scale_);
  // Comes after Place, since SetAutoSizedText changes the width and keeps the height the label
  // already has.
  SetAutoSizedText(fileNameLabel, fileNameLabel->text());

  totalCaption = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Total:"), this);
  Place(totalCaption, 180, 90, 27, 13, scale_);
  FitLabel(totalCaption, totalCaption->width(), totalCaption->height());

  totalLabel = MakeLabel(QStringLiteral("TotalLabel"), QStringLiteral("TotalLabel"), this);
  Place(totalLabel, 220, 90, 50, 13, scale_);
  SetAutoSizedText(totalLabel, totalLabel->text());

  currentCaption = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Current"), this);
  Place(currentCaption, 180, 110, 34, 13, scale_);
  FitLabel(currentCaption, currentCaption->width(), currentCaption->height());

  currentLabel = MakeLabel(QStringLiteral("CurrentLabel"), QStringLiteral("CurrentLabel"), this);
  Place(currentLabel, 220, 110, 60, 13, scale_);
  SetAutoSizedText(currentLabel, currentLabel->text());

  // Below the designed rows, which keep their places.
  timeLeftLabel = MakeLabel(QStringLiteral("TimeLeftLabel"), QString(), this);
  Place(timeLeftLabel, 10, 143, 330, 13, scale_);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton->setObjectName(QStringLiteral("CancelButton"));
  cancelButton->setAccessibleDescription(QStringLiteral("Stops the conversion after the pictures in progress"));
  Place(cancelButton, 356, 136, 85, 27, scale_);
  connect(cancelButton, &QPushButton::clicked, this, &TProgressForm::Cancel);

  progressBar->setAccessibleName(QStringLiteral("Progress"));
  fileNameLabel->setAccessibleName(QStringLiteral("Converting"));
  totalLabel->setAccessibleName(QStringLiteral("Total"));
  currentLabel->setAccessibleName(QStringLiteral("Current"));
  timeLeftLabel->setAccessibleName(QStringLiteral("Time left"));
}

void TProgressForm::SetAutoSizedText(QLabel* label, const QString& text) {
  label->setText(text);
  // Empty text still gets a width of 1, so the label never has an empty size.
  label->resize(std::max(1, label->fontMetrics().horizontalAdvance(text)), label->height());
}

void TProgressForm::ShowProgress(int total) {
  // ReportFile sets the 0-based index as the value: for 5 files the maximum is 4, reached when the
  // last file is reported.
  progressBar->setMaximum(total - 1);
  progressBar->setValue(0);
  SetAutoSizedText(totalLabel, QString::number(total));
  SetAutoSizedText(currentLabel, QStringLiteral("1"));
  SetAutoSizedText(fileNameLabel, QString());
  timeLeftLabel->clear();
  // Lets Cancel work again after an earlier run was cancelled, and lets ReportFile write the time
  // left.
  cancelButton->setEnabled(true);
  // A fresh estimate for each run, so times from the run before do not count.
  timeLeft_.emplace(total);
  started_ = std::chrono::steady_clock::now();
  // Later runs leave the window where the user may have moved it.
  if (!placed_) {
    // The virtual screen spans every monitor; the size includes the frame.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect();
    winId();  // the frame is known once the platform window exists
    const QSize outer = frameGeometry().size();
    // The lower bound of 0 keeps the top left corner from going negative when the window is larger
    // than the desktop, or when there is no screen and desktop is empty.
    move(std::max(0, (desktop.width() - outer.width()) / 2), std::max(0, (desktop.height() - outer.height()) / 2));
    placed_ = true;
  }
  show();
}

void TProgressForm::ReportFile(int index, const QString& name) {
  SetAutoSizedText(fileNameLabel, name);
  progressBar->setValue(index);
  SetAutoSizedText(currentLabel, QString::number(index + 1));
  // index is also the number of files before this one: at index 3, the time since the start is set
  // against 3 files.
  const std::string left = timeLeft_->ReportText(std::chrono::steady_clock::now() - started_, index);
  // Files in flight may still report after Cancel; the check keeps them from overwriting the
  // stopping message.
  if (cancelButton->isEnabled()) timeLeftLabel->setText(QString::fromStdString(left));
}

// hide() sends no close event, so ending a run this way does not emit CancelRequested.
void TProgressForm::HideProgress() { hide(); }

void TProgressForm::Cancel() {
  // Disabling the button below makes a second call return here, so Esc pressed twice emits one
  // signal. A hidden form has no run to stop, whatever state its button was left in.
  if (!isVisible() || !cancelButton->isEnabled()) return;
  cancelButton->setEnabled(false);
  timeLeftLabel->setText(QStringLiteral("Stopping after the pictures in progress..."));
  emit CancelRequested();
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget does nothing on Esc, unlike a QDialog, so it is handled here.
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Qt hides the window after this handler returns, so isVisible() still holds when Cancel checks
// it.
void TProgressForm::closeEvent(QCloseEvent* event) {
  // A progress window closed is a run no one watches: it stops.
  Cancel();
  QWidget::closeEvent(event);
}

}  // namespace quorvel::ui

#include "ui/progress_form.h"

#include <QGuiApplication>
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

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Place(ProgressBar1, 10, 70, 431, 16, scale_);

  Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("Converting:"), this);
  Place(Label1, 10, 40, 54, 13, scale_);
  FitLabel(Label1, Label1->width(), Label1->height());

  ConvertingLabel = MakeLabel(QStringLiteral("ConvertingLabel"), QStringLiteral("ConvertingLabel"), this);
  QPalette grey = ConvertingLabel->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  ConvertingLabel->setPalette(grey);
  Place(ConvertingLabel, 10, 55, 77, 13, scale_);
  SetAutoSizedText(ConvertingLabel, ConvertingLabel->text());

  Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Total:"), this);
  Place(Label2, 180, 90, 27, 13, scale_);
  FitLabel(Label2, Label2->width(), Label2->height());

  TotalLabel = MakeLabel(QStringLiteral("TotalLabel"), QStringLiteral("TotalLabel"), this);
  Place(TotalLabel, 220, 90, 50, 13, scale_);
  SetAutoSizedText(TotalLabel, TotalLabel->text());

  Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Current"), this);
  Place(Label3, 180, 110, 34, 13, scale_);
  FitLabel(Label3, Label3->width(), Label3->height());

  CurrentLabel = MakeLabel(QStringLiteral("CurrentLabel"), QStringLiteral("CurrentLabel"), this);
  Place(CurrentLabel, 220, 110, 60, 13, scale_);
  SetAutoSizedText(CurrentLabel, CurrentLabel->text());
}

void TProgressForm::SetAutoSizedText(QLabel* label, const QString& text) {
  label->setText(text);
  label->resize(std::max(1, label->fontMetrics().horizontalAdvance(text)), label->height());
}

void TProgressForm::ShowProgress(int total) {
  ProgressBar1->setMaximum(total - 1);
  ProgressBar1->setValue(0);
  SetAutoSizedText(TotalLabel, QString::number(total));
  SetAutoSizedText(CurrentLabel, QStringLiteral("1"));
  SetAutoSizedText(ConvertingLabel, QString());
  if (!placed_) {
    // The virtual screen spans every monitor; the size includes the frame.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect();
    winId();  // the frame is known once the platform window exists
    const QSize outer = frameGeometry().size();
    move(std::max(0, (desktop.width() - outer.width()) / 2), std::max(0, (desktop.height() - outer.height()) / 2));
    placed_ = true;
  }
  show();
}

void TProgressForm::ReportFile(int index, const QString& name) {
  SetAutoSizedText(ConvertingLabel, name);
  ProgressBar1->setValue(index);
  SetAutoSizedText(CurrentLabel, QString::number(index + 1));
}

void TProgressForm::HideProgress() { hide(); }

}  // namespace quorvel::ui

#include "ui/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QPushButton>

#include <memory>

namespace quorvel::ui {
namespace {

TBoxAnswerer& Answerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

TTextAnswerer& TextAnswerer() {
  static TTextAnswerer answerer;
  return answerer;
}

QAbstractButton* Run(QMessageBox& box) {
  if (Answerer()) return Answerer()(box);
  box.exec();
  return box.clickedButton();
}

// The confirmation box around question, Yes its default button.
std::unique_ptr<QMessageBox> MakeConfirmationBox(QWidget* parent, const QString& question) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question,
                                           QCoreApplication::translate("ConfirmationBox", "Confirm"), question,
                                           QMessageBox::NoButton, parent);
  QPushButton* yes = box->addButton(QCoreApplication::translate("ConfirmationBox", "&Yes"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QCoreApplication::translate("ConfirmationBox", "&No"), QMessageBox::NoRole);
  box->setDefaultButton(yes);
  box->setEscapeButton(no);
  return box;
}

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

bool ConfirmationBox(QWidget* parent, const QString& question) {
  const std::unique_ptr<QMessageBox> box = MakeConfirmationBox(parent, question);
  return Run(*box) == box->defaultButton();
}

bool ConfirmationBox(QWidget* parent, const QString& question, const QString& checkBoxText, bool& checked) {
  const std::unique_ptr<QMessageBox> box = MakeConfirmationBox(parent, question);
  auto* tick = new QCheckBox(checkBoxText, box.get());
  tick->setChecked(true);
  box->setCheckBox(tick);
  const bool yes = Run(*box) == box->defaultButton();
  checked = tick->isChecked();
  return yes;
}

void ErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorBoxText(message),
                  QMessageBox::Ok, parent);
  Run(box);
}

std::optional<QString> TextBox(QWidget* parent, const QString& caption, const QString& label, const QString& text) {
  if (TextAnswerer()) return TextAnswerer()(caption, label, text);
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(label);
  dialog.setTextValue(text);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

void SetBoxAnswerer(TBoxAnswerer answerer) { Answerer() = std::move(answerer); }

void SetTextAnswerer(TTextAnswerer answerer) { TextAnswerer() = std::move(answerer); }

}  // namespace quorvel::ui

/*
 * Builds the confirmation, error and text entry dialogs, shows them modally and turns the user's
 * choice into a plain return value. Message boxes are built in full and then go through Run, which
 * either shows them or hands them to the installed answerer; TextBox asks its own answerer before
 * it builds anything. The two answerers are the only state kept between calls.
 */
#include "ui/dialogs.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace quorvel::ui {
namespace {

// Held in a function so that it is built on first use, whatever the order of static
// initialisation, and shared by Run and SetBoxAnswerer.
TBoxAnswerer& Answerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

TTextAnswerer& TextAnswerer() {
  static TTextAnswerer answerer;
  return answerer;
}

// The returned button belongs to box, so compare it while box is alive. It may be null when an
// answerer closes the box, which matches no button.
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
  // Esc and the close box now report the No button. Qt does not have to guess one from the roles.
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
  // Yes is recognised as the default button. Making No the default in MakeConfirmationBox would
  // turn the answer round.
  return Run(*box) == box->defaultButton();
}

bool ConfirmationBox(QWidget* parent, const QString& question, const QString& checkBoxText, bool& checked) {
  const std::unique_ptr<QMessageBox> box = MakeConfirmationBox(parent, question);
  auto* tick = new QCheckBox(checkBoxText, box.get());
  tick->setChecked(true);
  box->setCheckBox(tick);
  const bool yes = Run(*box) == box->defaultButton();
  // Read while box, which owns the tick, still exists. It is written after a No as well, so
  // callers should look at the result first.
  checked = tick->isChecked();
  return yes;
}

void ErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorBoxText(message),
                  QMessageBox::Ok, parent);
  // The result is dropped: OK is the only button.
  Run(box);
}

std::optional<QString> TextBox(QWidget* parent, const QString& caption, const QString& label, const QString& text) {
  if (TextAnswerer()) return TextAnswerer()(caption, label, text);
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(label);
  dialog.setTextValue(text);
  // Qt's own size leaves the field a dozen letters and the caption cut
  // short in the frame; a name of 40 letters fits whole. The dialog's
  // layout sizes it to its field.
  if (auto* field = dialog.findChild<QLineEdit*>()) {
    field->setMinimumWidth(QFontMetrics(field->font()).averageCharWidth() * 40);
  }
  // Cancelling gives nullopt, while OK on an empty field gives an empty string; callers can tell
  // the two apart.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

// Stays in force for later boxes until the next call, so a test has to pass an empty function when
// it is done.
void SetBoxAnswerer(TBoxAnswerer answerer) { Answerer() = std::move(answerer); }

void SetTextAnswerer(TTextAnswerer answerer) { TextAnswerer() = std::move(answerer); }

}  // namespace quorvel::ui

#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QPushButton>

namespace quorvel::ui {
namespace {

TBoxAnswerer& Answerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

QAbstractButton* Run(QMessageBox& box) {
  if (Answerer()) return Answerer()(box);
  box.exec();
  return box.clickedButton();
}

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

bool ConfirmationBox(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, QCoreApplication::translate("ConfirmationBox", "Confirm"), question,
                  QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(QCoreApplication::translate("ConfirmationBox", "&Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QCoreApplication::translate("ConfirmationBox", "&No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  return Run(box) == yes;
}

void ErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorBoxText(message),
                  QMessageBox::Ok, parent);
  Run(box);
}

void SetBoxAnswerer(TBoxAnswerer answerer) { Answerer() = std::move(answerer); }

}  // namespace quorvel::ui

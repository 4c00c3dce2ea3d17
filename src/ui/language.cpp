#include "ui/language.h"

#include <QCoreApplication>
#include <QTranslator>

namespace quorvel::ui {
namespace {

// The window's German texts, built from translations/quorvel_de.ts into
// the program's resources.
QTranslator& GermanTexts() {
  static QTranslator translator;
  return translator;
}

}  // namespace

void UseLanguage(TLanguage language) {
  SetMessageLanguage(language);
  QTranslator& german = GermanTexts();
  if (language == TLanguage::lgGerman) {
    if (german.isEmpty() && !german.load(QStringLiteral(":/translations/quorvel_de.qm"))) {
      qWarning("quorvel: the German texts are missing from the program");
    }
    QCoreApplication::installTranslator(&german);
  } else {
    QCoreApplication::removeTranslator(&german);
  }
}

}  // namespace quorvel::ui

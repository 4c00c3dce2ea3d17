#include <gtest/gtest.h>

#include <QFont>
#include <QLocale>
#include <QStandardPaths>

#include <clocale>

#include "ui/application.h"

int main(int argc, char** argv) {
  // Test discovery runs this binary without CTest's environment.
  // Wine passes no variable starting with QT_ on to the program at all.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QUORVEL_TEST_FONT_DIR
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) qputenv("QT_QPA_FONTDIR", QUORVEL_TEST_FONT_DIR);
#endif
  // Nothing here may touch the real user's folders or settings.
  QStandardPaths::setTestModeEnabled(true);
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  testing::InitGoogleTest(&argc, argv);
  quorvel::ui::TQuorvelApplication application(argc, argv);
#ifdef QUORVEL_TEST_FONT_DIR
  // The windows' face as fontconfig gives it on Linux: otherwise the
  // folder's first face, DejaVu Math TeX Gyre where fonts-dejavu-extra is
  // installed, which is wider.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
#endif
  return RUN_ALL_TESTS();
}

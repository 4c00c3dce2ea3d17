#include <gtest/gtest.h>

#include <QLocale>
#include <QStandardPaths>

#include <clocale>

#include "ui/application.h"

int main(int argc, char** argv) {
  // Nothing here may touch the real user's folders or settings.
  QStandardPaths::setTestModeEnabled(true);
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  testing::InitGoogleTest(&argc, argv);
  quorvel::ui::TQuorvelApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

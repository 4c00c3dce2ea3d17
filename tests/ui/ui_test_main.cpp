#include <gtest/gtest.h>

#include <QFont>
#include <QLocale>
#include <QStandardPaths>

#include <clocale>

#include "ui/application.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// Whether this thread has a window for its messages: Qt's event dispatcher
// makes one, and its timers and posted events go through it. Wine now and
// then fails to make it for a program that starts while the prefix's desktop
// is ending or starting anew; every timer of the program would then be lost.
bool HasMessageWindow() {
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr) {
    DWORD process = 0;
    if (GetWindowThreadProcessId(window, &process) == GetCurrentThreadId() && process == GetCurrentProcessId()) {
      return true;
    }
  }
  return false;
}

// How a program tells scripts/wine-run.sh, having printed nothing, that Wine
// spoiled its start (EX_TEMPFAIL).
constexpr int kSpoiledStart = 75;

}  // namespace
#endif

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
#ifdef _WIN32
  if (!HasMessageWindow()) return kSpoiledStart;
#endif
#ifdef QUORVEL_TEST_FONT_DIR
  // The windows' face as fontconfig gives it on Linux: otherwise the
  // folder's first face, DejaVu Math TeX Gyre where fonts-dejavu-extra is
  // installed, which is wider.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
#endif
  return RUN_ALL_TESTS();
}

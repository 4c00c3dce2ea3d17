// Takes the screenshots of the two windows at 96 dpi, as a new user sees
// them (no stored settings), for the README and the software centre:
// main-window.png and progress-window.png in OUT-FOLDER. Run through
// scripts/screenshots.sh, which builds it and picks Qt's offscreen platform.
//   take_screenshots OUT-FOLDER

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>

#include "ui/application.h"
#include "ui/main_form.h"
#include "ui/progress_form.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: take_screenshots OUT-FOLDER\n");
    return 2;
  }
  // Nothing here may touch the real user's folders or settings.
  QStandardPaths::setTestModeEnabled(true);
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  quorvel::ui::TQuorvelApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir temp;
  QSettings settings(temp.filePath(QStringLiteral("quorvel.ini")), QSettings::IniFormat);
  quorvel::ui::TProgressForm progress;
  quorvel::ui::TQuorvelMainForm form(progress, settings);
  form.show();
  bool saved = QTest::qWaitForWindowExposed(&form) && form.grab().save(out.filePath(QStringLiteral("main-window.png")));
  form.ShowProgress(3);
  form.ReportFile(1, "IMG_0815.JPG");
  saved = saved && QTest::qWaitForWindowExposed(&progress) &&
          progress.grab().save(out.filePath(QStringLiteral("progress-window.png")));
  if (!saved) {
    std::fprintf(stderr, "take_screenshots: cannot save the screenshots in %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n%s\n", qPrintable(out.filePath(QStringLiteral("main-window.png"))),
              qPrintable(out.filePath(QStringLiteral("progress-window.png"))));
  return 0;
}

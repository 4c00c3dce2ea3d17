// The folder the desktop program starts in, as its run shows it: the
// folder whose pictures Convert converts.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "program_on_screen.h"
#include "run_outputs.h"
#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

using StartFolderOnScreen = MainFormFixture;

// "quorvel FOLDER" selects FOLDER although a last folder converted was
// stored: Convert converts FOLDER, which becomes the last folder.
TEST_F(StartFolderOnScreen, TheCommandLinesFolderWinsOverTheLastFolder) {
  const QString stored = temp_.filePath(QStringLiteral("stored"));
  const QString named = temp_.filePath(QStringLiteral("named"));
  WriteNestedPictures(stored, 1);
  WriteNestedPictures(named, 1);
  {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("TQuorvelMainForm/LastFolder_Path"), QDir::toNativeSeparators(stored));
  }
  TProgramOnScreen program(temp_.filePath(QStringLiteral("config")), {named});
  const auto window = program.Window(QStringLiteral("Quorvel"));
  ASSERT_TRUE(window) << "the window did not show";
  // The suite runs under a German locale: "&Ja".
  const auto question = program.Convert(*window);
  ASSERT_TRUE(question) << "no question on the screen";
  ASSERT_TRUE(program.Answer(*question, QStringLiteral("alt+j")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(named + QStringLiteral("/downsampeled/p0.jpg")); }, 30000));
  EXPECT_TRUE(program.Close(*window));
  EXPECT_FALSE(QFileInfo::exists(stored + QStringLiteral("/downsampeled")));
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/LastFolder_Path")).toString(),
            QDir::toNativeSeparators(named));
}

}  // namespace
}  // namespace quorvel::ui

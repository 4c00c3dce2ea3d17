// A start of the desktop program at 200 % on a 1280 x 800 screen under
// openbox, and a normal start after it: the program at 200 % runs in a
// process of its own (Qt's scale is set when a process starts), the normal
// start in this one, and both keep their settings in one file.

#include <gtest/gtest.h>

#include <QImageReader>
#include <QScreen>

#include "imageio/jpeg_fixtures.h"
#include "program_on_screen.h"
#include "run_outputs.h"
#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

using StartAt200Percent = MainFormFixture;

// At 200 % the window is taller than the screen; dragged up so that
// Convert can be reached and closed there, it left its position in the
// coordinates of that scale. The normal start after it opens with the
// whole frame on the screen and converts at the stored quality and size,
// read from the output by libjpeg (its quantisation table) and by Qt's
// reader (its size).
TEST_F(StartAt200Percent, ANormalStartAfterItShowsTheWindowAndConvertsAtTheStoredValues) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1280, 800)) << "run with QUORVEL_XVFB_SCREEN=1280x800x24";
  const QString folder = temp_.filePath(QStringLiteral("pictures"));
  WriteNestedPictures(folder, 1);
  {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("TQuorvelMainForm/TrackBar1_Position"), QStringLiteral("85"));
    preset.setValue(QStringLiteral("TQuorvelMainForm/TrackBar2_Position"), QStringLiteral("50"));
  }
  {
    TProgramOnScreen at200(temp_.filePath(QStringLiteral("config")), {}, {{"QT_SCALE_FACTOR", "2"}});
    const auto window = at200.Window(QStringLiteral("Quorvel"));
    ASSERT_TRUE(window) << "the window at 200 % did not show";
    ASSERT_TRUE(XDoTool({QStringLiteral("windowmove"), QString::number(*window), QStringLiteral("0"),
                         QStringLiteral("-400")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ScreenRect(*window) && ScreenRect(*window)->top() < 0; }, 10000));
    ASSERT_TRUE(at200.Close(*window));
  }

  OpenSettings();
  TQuorvelMainForm& form = Start();
  const auto shown = Framed(form.winId(), [](const TOnScreen&) { return true; });
  ASSERT_TRUE(shown) << Describe(shown);
  EXPECT_TRUE(screen.contains(shown->frame)) << Describe(shown);
  EXPECT_TRUE(boxes_.empty());
  ASSERT_TRUE(form.folderTree->SelectFolder(folder));
  ASSERT_TRUE(ConvertToTheEnd(form));
  const QString output = folder + QStringLiteral("/downsampeled/p0.jpg");
  QFile file(output);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(test::StandardTableQualityOf(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), 85);
  EXPECT_EQ(QImageReader(output).size(), QSize(150, 100));
}

}  // namespace
}  // namespace quorvel::ui

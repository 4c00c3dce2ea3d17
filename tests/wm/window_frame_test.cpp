// The main window's placement under openbox on a virtual X server: the
// stored normal position is the frame's, and restarts must not move it.
// Positions are read from the X server (xwininfo), where the window manager
// put the frame and the client area, as the screen shows them; not from
// Qt's own idea of its geometry.

#include <gtest/gtest.h>

#include <QTest>

#include <optional>
#include <string>

#include "ui/window_placement.h"
#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

// The window on the screen once the window manager has framed it with the
// frame's top left at where.
std::optional<TOnScreen> FramedAt(const QWidget& window, QPoint where) {
  return Framed(window.winId(), [where](const TOnScreen& screen) { return screen.frame.topLeft() == where; });
}

using WindowFrame = MainFormFixture;

TEST_F(WindowFrame, RestartsOpenTheWindowWhereItWasClosed) {
  TQuorvelMainForm* form = &Start();
  const auto first = FramedAt(*form, QPoint(261, 126));
  ASSERT_TRUE(first && first->frame.topLeft() == QPoint(261, 126)) << "first start: " << Describe(first);
  form->move(100, 50);
  const auto moved = FramedAt(*form, QPoint(100, 50));
  ASSERT_TRUE(moved && moved->frame.topLeft() == QPoint(100, 50)) << Describe(moved);
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE(restart);
    form = &Restart();
    const auto again = FramedAt(*form, QPoint(100, 50));
    EXPECT_EQ(again, moved) << Describe(again);
  }
  Stop();
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/NormPos")).toString(), RectText(moved->frame));
}

TEST_F(WindowFrame, StoredPositionIsTheFramesTopLeft) {
  {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("TQuorvelMainForm/NormPos"), QStringLiteral("100,50,611,659"));
    preset.sync();
  }
  OpenSettings();
  TQuorvelMainForm& form = Start();
  const auto screen = FramedAt(form, QPoint(100, 50));
  ASSERT_TRUE(screen) << Describe(screen);
  EXPECT_EQ(screen->frame.topLeft(), QPoint(100, 50)) << Describe(screen);
  // The client area lies inside the frame, below its caption bar.
  EXPECT_TRUE(screen->frame.contains(screen->client)) << Describe(screen);
  EXPECT_GT(screen->client.top(), screen->frame.top() + screen->client.left() - screen->frame.left())
      << "a caption bar above the client area: " << Describe(screen);
}

}  // namespace
}  // namespace quorvel::ui

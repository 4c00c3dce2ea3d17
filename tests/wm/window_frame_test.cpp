// The main window's placement under openbox on a virtual X server: the
// stored normal position is the frame's, and restarts must not move it.

#include <gtest/gtest.h>

#include <QTest>

#include "ui/window_placement.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

// True once the window manager has framed window with the frame's top left
// at where; the frame arrives some time after the window is exposed.
bool FramedAt(const QWidget& window, QPoint where) {
  return QTest::qWaitFor(
      [&] { return window.frameGeometry() != window.geometry() && window.frameGeometry().topLeft() == where; }, 5000);
}

QString Describe(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  return QStringLiteral("frame at (%1, %2), client area at (%3, %4)")
      .arg(frame.left())
      .arg(frame.top())
      .arg(client.left())
      .arg(client.top());
}

using WindowFrame = MainFormFixture;

TEST_F(WindowFrame, RestartsOpenTheWindowWhereItWasClosed) {
  TQuorvelMainForm* form = &Start();
  ASSERT_TRUE(FramedAt(*form, QPoint(261, 126))) << "first start: " << Describe(*form).toStdString();
  form->move(100, 50);
  ASSERT_TRUE(FramedAt(*form, QPoint(100, 50))) << Describe(*form).toStdString();
  const QRect client = form->geometry();
  const QRect frame = form->frameGeometry();
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE(restart);
    form = &Restart();
    EXPECT_TRUE(FramedAt(*form, QPoint(100, 50))) << Describe(*form).toStdString();
    EXPECT_EQ(form->geometry(), client);
  }
  Stop();
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/NormPos")).toString(), RectText(frame));
}

TEST_F(WindowFrame, StoredPositionIsTheFramesTopLeft) {
  {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("TQuorvelMainForm/NormPos"), QStringLiteral("100,50,611,659"));
    preset.sync();
  }
  OpenSettings();
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(FramedAt(form, QPoint(100, 50))) << Describe(form).toStdString();
  const QMargins margins = FrameMargins(form.geometry(), form.frameGeometry());
  EXPECT_GT(margins.top(), 0) << "a caption bar above the client area";
  EXPECT_EQ(form.geometry().topLeft(), QPoint(100 + margins.left(), 50 + margins.top()));
}

}  // namespace
}  // namespace quorvel::ui

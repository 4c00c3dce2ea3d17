// A folder dropped from another program onto the main window, under
// openbox on a virtual X server: the drag runs in a process of its own, the
// pointer moves through the X server (xdotool), and the drop's messages go
// between the two windows as they do from a file manager.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

using DropOnScreen = MainFormFixture;

TEST_F(DropOnScreen, DroppedFolderIsSelected) {
  const QString folder = temp_.filePath(QStringLiteral("holiday"));
  ASSERT_TRUE(QDir().mkpath(folder));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(form); }, 10000));

  QProcess source;
  source.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--drag-source"), QUrl::fromLocalFile(folder).toString()});
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.canReadLine(); }, 20000)) << "the drag source did not show";
  const WId sourceWindow = source.readLine().trimmed().toULongLong();
  std::optional<QRect> from;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (from = ScreenRect(sourceWindow)).has_value(); }, 10000));
  const auto to = ScreenCentre(*form.folderTree);
  ASSERT_TRUE(to);

  // Pressed in the source, moved in steps (a drag follows motion) and let
  // go over the folder tree.
  QStringList moves = {QStringLiteral("mousemove"), QString::number(from->center().x()),
                       QString::number(from->center().y()), QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int step = 1; step <= 10; ++step) {
    const QPoint at = from->center() + (*to - from->center()) * step / 10;
    moves << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
          << QString::number(at.x()) << QString::number(at.y());
  }
  moves << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
  ASSERT_TRUE(XDoTool(moves));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.folderTree->Folder() == QDir::toNativeSeparators(folder); }, 10000))
      << "selected: " << form.folderTree->Folder();
  EXPECT_TRUE(QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 10000))
      << "the drag did not end";
  if (source.state() != QProcess::NotRunning) source.kill();
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace quorvel::ui

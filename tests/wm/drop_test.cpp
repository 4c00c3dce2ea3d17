// A folder dropped from another program onto the main window, under
// openbox on a virtual X server: the drag runs in a process of its own, the
// pointer moves through the X server (xdotool), and the drop's messages go
// between the two windows as they do from a file manager.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

using DropOnScreen = MainFormFixture;

// Whether a drag has reached window: its enter or move event, as the
// application delivers it there.
class TDragArrival : public QObject {
 public:
  explicit TDragArrival(const QWidget& window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool Arrived() const { return arrived_; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if (drag && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->window() == &window_) arrived_ = true;
    return false;
  }

 private:
  const QWidget& window_;
  bool arrived_ = false;
};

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

  // Pressed in the source, moved in steps (a drag follows motion) to the
  // folder tree, and let go once the window has had the drag: by then its
  // answer that it takes the drop is on its way to the source, ahead of the
  // button's release, however slow the machine. Let go before that answer,
  // the source would cancel the drag.
  QStringList moves = {QStringLiteral("mousemove"), QString::number(from->center().x()),
                       QString::number(from->center().y()), QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int step = 1; step <= 10; ++step) {
    const QPoint at = from->center() + (*to - from->center()) * step / 10;
    moves << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
          << QString::number(at.x()) << QString::number(at.y());
  }
  const TDragArrival arrival(form);
  ASSERT_TRUE(XDoTool(moves));
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrival.Arrived(); }, 30000)) << "the drag did not reach the window";
  // The answer reaches the X server before the release does.
  QGuiApplication::sync();
  ASSERT_TRUE(XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.folderTree->Folder() == QDir::toNativeSeparators(folder); }, 10000))
      << "selected: " << form.folderTree->Folder();
  EXPECT_TRUE(QTest::qWaitFor([&] { return source.canReadLine(); }, 10000) &&
              source.readLine() == QByteArrayLiteral("drag ended\n"))
      << "the drag did not end";
  source.kill();
  source.waitForFinished();
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace quorvel::ui

#include <gtest/gtest.h>

#include <QDrag>
#include <QLocale>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "ui/application.h"

namespace {

// A file manager's part in a drop, in a process of its own as a file manager
// is: a window that, pressed, drags the URL; the drop's messages between the
// two windows go through the X server (XDND).
class TDragSource : public QWidget {
 public:
  explicit TDragSource(QUrl url) : url_(std::move(url)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    data->setUrls({url_});
    // Qt keeps the drag, and deletes it, until the target has its data.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    // The drop's data is fetched from here after the pointer has let go,
    // while the target handles the drop: a file manager stays, and so does
    // this, until it is ended.
    std::printf("drag ended\n");
    std::fflush(stdout);
  }

 private:
  QUrl url_;
};

// wm_tests --drag-source URL: shows the window, writes its X window id on
// stdout once it is on the screen and "drag ended" once its drag has, and
// runs until it is ended.
int DragSource(int argc, char** argv) {
  QApplication application(argc, argv);
  TDragSource source(QUrl(QString::fromLocal8Bit(argv[2])));
  source.setWindowTitle(QStringLiteral("drag source"));
  source.resize(120, 120);
  source.show();
  if (!QTest::qWaitForWindowExposed(&source)) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(source.winId()));
  std::fflush(stdout);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--drag-source") == 0) return DragSource(argc, argv);
  // Nothing here may touch the real user's folders or settings.
  QStandardPaths::setTestModeEnabled(true);
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  testing::InitGoogleTest(&argc, argv);
  quorvel::ui::TQuorvelApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

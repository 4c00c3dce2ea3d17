// Conversion runs of the window under openbox on a virtual X server, driven
// through the X server as a user's mouse and keyboard drive them (xdotool),
// and seen as the server shows them: what the screen shows while the run
// goes on, and at its end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <vector>

#include "run_outputs.h"
#include "support/one_processor.h"
#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

class RunOnScreen : public MainFormFixture {
 protected:
  QString MakePictures(int count) {
    const QString folder = temp_.filePath(QStringLiteral("pictures"));
    WriteNestedPictures(folder, count);
    return folder;
  }

  // The window with folder selected, each picture to be enlarged to 6000
  // pixels wide, which takes long enough to watch: one after another, on
  // one processor (oneProcessor_), however many this machine has.
  TQuorvelMainForm& StartOn(const QString& folder) {
    TQuorvelMainForm& form = Start();
    EXPECT_TRUE(form.folderTree->SelectFolder(folder));
    form.widthBox->setText(QStringLiteral("6000"));
    return form;
  }

  // Presses Convert with the pointer, as the screen shows it.
  void ClickConvert(TQuorvelMainForm& form) {
    const auto convert = ScreenCentre(*form.convertButton);
    ASSERT_TRUE(convert);
    ASSERT_TRUE(ClickAt(*convert));
  }

  [[nodiscard]] static bool WaitForTheEnd(TQuorvelMainForm& form) {
    return QTest::qWaitFor([&form] { return !form.Running(); }, 90000);
  }

  const test::TOneProcessor oneProcessor_;
};

// The filled part of the progress bar in a picture of the progress window
// as the X server shows it: the blue pixels of the bar's middle row.
int BarFill(const QImage& window, double scale) {
  const int row = static_cast<int>(78 * scale);
  int blue = 0;
  for (int x = static_cast<int>(12 * scale); x < static_cast<int>(439 * scale); ++x) {
    const QColor pixel = window.pixelColor(x, row);
    blue += pixel.blue() - pixel.red() > 60 ? 1 : 0;
  }
  return blue;
}

// While the run converts, the screen shows the progress moving: pictures
// of the progress window taken from the X server during the run differ,
// the bar growing. A window whose thread the run held would show one
// picture, or none.
TEST_F(RunOnScreen, ProgressMovesOnTheScreenDuringTheRun) {
  TQuorvelMainForm& form = StartOn(MakePictures(12));
  answers_ = {QStringLiteral("&Ja")};
  std::vector<int> fills;
  QImage last;
  QTimer watch;
  watch.setInterval(40);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!form.Running() || !progress_.isVisible()) return;
    const QImage shot = progress_.screen()->grabWindow(progress_.winId()).toImage();
    if (shot.isNull() || shot == last) return;
    last = shot;
    fills.push_back(BarFill(shot, shot.devicePixelRatio()));
  });
  watch.start();
  ClickConvert(form);
  ASSERT_TRUE(WaitForTheEnd(form));
  watch.stop();
  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation";
  ASSERT_GE(fills.size(), 3u) << "the screen showed the progress window " << fills.size()
                              << " ways during the run";
  EXPECT_GT(fills.back(), fills.front()) << "the bar grew on the screen";
  for (std::size_t i = 1; i < fills.size(); ++i) EXPECT_GE(fills[i], fills[i - 1]) << i;
}

// A folder with a broken file converts to its end, answered with the
// keyboard; the report on the screen lists the file and why.
TEST_F(RunOnScreen, BrokenFileConvertsToTheEndAndTheReportListsIt) {
  const QString folder = MakePictures(3);
  QFile broken(folder + QStringLiteral("/s/broken.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.close();  // empty: loads, cannot be decoded
  TQuorvelMainForm& form = StartOn(folder);
  form.widthBox->setText(QStringLiteral("0"));
  // The real box, answered with Enter through the X server.
  SetBoxAnswerer({});
  bool answered = false;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (answered || box == nullptr || !Viewable(*box)) return;
    answered = XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(box->winId()),
                        QStringLiteral("key"), QStringLiteral("Return")});
  });
  answer.start();
  ClickConvert(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000)) << "no confirmation box on the screen";
  ASSERT_TRUE(WaitForTheEnd(form));
  answer.stop();

  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(*form.reportForm); }, 10000)) << "no report on the screen";
  const QString summary = form.reportForm->summaryLabel->text();
  EXPECT_TRUE(summary.startsWith("Converted 3 of 4 pictures into " + folder + "/downsampeled/ in ")) << summary;
  EXPECT_TRUE(summary.endsWith(QStringLiteral(" 1 picture failed."))) << summary;
  EXPECT_EQ(form.reportForm->detailsText->toPlainText(),
            QStringLiteral("1 file failed:\n  s/broken.jpg: JPEG-Fehler #42 (Empty input file)\n"));
  EXPECT_EQ(FilesBelow(folder + QStringLiteral("/downsampeled")),
            (QStringList{QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg")}));
}

// Cancel, clicked half-way, stops the run after the pictures in flight:
// the outputs are the first pictures, each whole, and the report on the
// screen says how far the run got.
TEST_F(RunOnScreen, CancelHalfWayLeavesCompleteOutputsOnlyAndSaysSo) {
  const QString folder = MakePictures(24);
  TQuorvelMainForm& form = StartOn(folder);
  answers_ = {QStringLiteral("&Ja")};
  ClickConvert(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress_.isVisible() && progress_.progressBar->value() >= 1; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(progress_); }, 10000));
  const auto cancel = ScreenCentre(*progress_.cancelButton);
  ASSERT_TRUE(cancel);
  ASSERT_TRUE(ClickAt(*cancel));
  ASSERT_TRUE(WaitForTheEnd(form));

  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(*form.reportForm); }, 10000)) << "no report on the screen";
  ExpectStoppedWithTheFirstOutputsWhole(form.reportForm->summaryLabel->text(), folder, 24, QSize(6000, 4000));
}

}  // namespace
}  // namespace quorvel::ui

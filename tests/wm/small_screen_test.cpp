// The windows on a laptop's screen at a scale for which the designed window
// is too tall: QT_SCALE_FACTOR=2 on a 1280 x 800 or 1.5 on a 1366 x 768
// virtual X server under openbox (the SmallScreen*UnderOpenbox tests set
// both). Where each window lies is read from the X server (xwininfo), in
// its own pixels, and the buttons are clicked through it (xdotool), as a
// user would click them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "run_outputs.h"
#include "ui/options_dialog.h"
#include "ui/preview_dialog.h"
#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

// The whole screen, in the X server's pixels, as run_under_openbox.sh made
// it.
QRect ServerScreen() {
  const QStringList sides = qEnvironmentVariable("QUORVEL_XVFB_SCREEN").split(QLatin1Char('x'));
  return sides.size() == 3 ? QRect(0, 0, sides[0].toInt(), sides[1].toInt()) : QRect();
}
const QRect kScreen = ServerScreen();

using SmallScreen = MainFormFixture;

// Once the window manager has framed window and the window has fitted
// itself to the frame: where the screen shows it.
std::optional<TOnScreen> FramedInside(const QWidget& window) {
  return Framed(window.winId(), [](const TOnScreen& screen) { return kScreen.contains(screen.frame); });
}

// A left click on the button where the X server shows it, which must be on
// the screen.
void ClickOnScreen(const QAbstractButton& button) {
  const auto centre = ScreenCentre(button);
  ASSERT_TRUE(centre);
  ASSERT_TRUE(kScreen.contains(*centre)) << button.text().toStdString() << " is off the screen";
  ASSERT_TRUE(ClickAt(*centre));
}

// The main window, the Options dialog, the preview, the question and the
// report each lie inside the screen, and Options, OK, Preview, Close and
// Convert are clicked where the screen shows them; the question names the
// pictures the one folder would lose, and its default answer keeps them.
TEST_F(SmallScreen, EveryWindowLiesInsideTheScreenAndItsButtonsCanBeClicked) {
  const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
  ASSERT_GT(scale, 1.0) << "run with QT_SCALE_FACTOR above 1";
  ASSERT_LT(kScreen.height(), 580 * scale) << "run on a screen (QUORVEL_XVFB_SCREEN) lower than the window";
  const QString folder = temp_.filePath(QStringLiteral("pictures"));
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  for (const char* name : {"a/x.jpg", "b/x.jpg", "c.jpg"}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder + "/" + name).absolutePath()));
    ASSERT_TRUE(picture.save(folder + "/" + name, "JPG"));
  }
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder));
  const auto main = FramedInside(form);
  ASSERT_TRUE(main && kScreen.contains(main->frame)) << "main window: " << Describe(main);
  // Made smaller to fit, the whole layout shows: nothing to scroll.
  EXPECT_FALSE(form.scrollArea->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(form.scrollArea->verticalScrollBar()->isVisible());

  ClickOnScreen(*form.optionsButton);
  TOptionsDialog* options = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (options = form.findChild<TOptionsDialog*>()) != nullptr; }, 10000));
  const auto dialog = FramedInside(*options);
  EXPECT_TRUE(dialog && kScreen.contains(dialog->frame)) << "Options: " << Describe(dialog);
  QPointer<TOptionsDialog> closing(options);
  ClickOnScreen(*options->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull() || !closing->isVisible(); }, 10000)) << "OK not clicked";

  // The preview, as large as the screen allows, its two pictures shown.
  ClickOnScreen(*form.previewButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.previewDialog != nullptr && !form.previewDialog->Busy(); }, 20000))
      << "Preview not clicked";
  const auto preview = FramedInside(*form.previewDialog);
  EXPECT_TRUE(preview && kScreen.contains(preview->frame)) << "preview: " << Describe(preview);
  EXPECT_FALSE(form.previewDialog->originalView->Picture().Empty());
  EXPECT_FALSE(form.previewDialog->outputView->Picture().Empty());
  ClickOnScreen(*form.previewDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.previewDialog->isVisible(); }, 10000)) << "Close not clicked";

  // The real question box, seen on the screen and answered with Enter.
  SetBoxAnswerer({});
  QString question;
  bool ticked = false;
  std::optional<TOnScreen> box;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!question.isEmpty() || shown == nullptr || !Viewable(*shown)) return;
    answer.stop();
    box = FramedInside(*shown);
    question = shown->text();
    ticked = shown->checkBox() != nullptr && shown->checkBox()->isChecked();
    XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(shown->winId()),
             QStringLiteral("key"), QStringLiteral("Return")});
  });
  answer.start();
  ClickOnScreen(*form.convertButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, 20000)) << "Convert not clicked";
  EXPECT_TRUE(box && kScreen.contains(box->frame)) << "question: " << Describe(box);
  EXPECT_TRUE(question.startsWith(QStringLiteral("Do you want to convert 3 pictures?\n\n1 picture would be lost")))
      << question;
  EXPECT_TRUE(ticked);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 60000));

  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(*form.reportForm); }, 10000)) << "no report on the screen";
  const auto report = FramedInside(*form.reportForm);
  EXPECT_TRUE(report && kScreen.contains(report->frame)) << "report: " << Describe(report);
  EXPECT_EQ(FilesBelow(folder + QStringLiteral("/downsampeled")),
            (QStringList{QStringLiteral("a/x.jpg"), QStringLiteral("b/x.jpg"), QStringLiteral("c.jpg")}));
}

}  // namespace
}  // namespace quorvel::ui

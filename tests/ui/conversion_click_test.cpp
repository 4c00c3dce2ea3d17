#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <vector>

#include "convert/picture_formats.h"
#include "one_processor.h"
#include "run_outputs.h"
#include "ui/options_dialog.h"
#include "support/exiftool.h"
#include "ui_fixture.h"
#include "url_recorder.h"

namespace quorvel::ui {
namespace {

using ConvertButton = MainFormFixture;

// A 40 x 30 picture in a 24-bit bitmap file.
void WriteBitmap(const QString& path) {
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(QColor(200, 120, 40));
  ASSERT_TRUE(picture.save(path, "BMP"));
}

// A JPEG file of width x height, made by Qt's own writer.
void WriteJpeg(const QString& path, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  ASSERT_TRUE(picture.save(path, "JPG"));
}

TEST_F(ConvertButton, ConvertsTheChosenFolderAfterYesAndReportsIt) {
  QDir folder(temp_.filePath(QStringLiteral("pictures")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral("sub")));
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  WriteBitmap(folder.filePath(QStringLiteral("sub/b.BMP")));

  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.sizeSlider->setValue(50);
  QSignalSpy positions(progress_.progressBar, &QProgressBar::valueChanged);
  ASSERT_TRUE(ConvertToTheEnd(form));

  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  EXPECT_EQ(boxes_[0].caption, QStringLiteral("Bestätigung"));
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert 2 pictures?"));
  EXPECT_EQ(progress_.progressBar->maximum(), 1);
  ASSERT_EQ(positions.count(), 1);
  EXPECT_EQ(positions[0][0].toInt(), 1);
  EXPECT_EQ(progress_.totalLabel->text(), QStringLiteral("2"));
  EXPECT_EQ(progress_.currentLabel->text(), QStringLiteral("2"));
  EXPECT_FALSE(progress_.isVisible());
  EXPECT_TRUE(form.convertButton->isEnabled());
  for (const char* name : {"a.bmp", "b.BMP"}) {
    SCOPED_TRACE(name);
    const QString output = folder.filePath(QStringLiteral("downsampeled/") + QLatin1String(name));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_TRUE(data.startsWith("\xFF\xD8")) << "JPEG data under the source's name";
    // Qt's JPEG reader ships with libqt6gui6, which the UI needs anyway.
    EXPECT_EQ(QImage::fromData(data, "JPG").size(), QSize(20, 15));
  }
  // A run where everything went well says so in one line.
  ASSERT_TRUE(form.reportForm->isVisible());
  EXPECT_TRUE(form.reportForm->summaryLabel->text().startsWith(
      "All 2 pictures were converted into " + folder.path() + "/downsampeled/ in "))
      << form.reportForm->summaryLabel->text();
  EXPECT_FALSE(form.reportForm->detailsText->isVisibleTo(form.reportForm));
  EXPECT_TRUE(form.reportForm->openFolderButton->isEnabled());
}

// A photo cut short is converted and never counted as a clean success: the
// summary says so and the report lists it in a section of its own; with
// the Options dialog's "Damaged files fail" it is listed as failed and not
// written.
TEST_F(ConvertButton, ReportsAPictureFromADamagedFileApart) {
  QDir folder(temp_.filePath(QStringLiteral("card")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  // Pixels unlike their neighbours: the scan data is most of the file.
  QImage picture(160, 120, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
  }
  ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("whole.jpg")), "JPG"));
  QFile whole(folder.filePath(QStringLiteral("whole.jpg")));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  QFile cut(folder.filePath(QStringLiteral("cut.jpg")));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(bytes.left(bytes.size() * 2 / 3));
  cut.close();

  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));
  EXPECT_TRUE(form.reportForm->summaryLabel->text().startsWith(QStringLiteral("Converted 2 of 2 pictures into ")))
      << form.reportForm->summaryLabel->text();
  EXPECT_TRUE(form.reportForm->summaryLabel->text().endsWith(QStringLiteral(" 1 picture was made from a damaged file.")))
      << form.reportForm->summaryLabel->text();
  EXPECT_EQ(form.reportForm->detailsText->toPlainText(),
            QStringLiteral("1 picture was made from a damaged file:\n  cut.jpg: JPEG file: Premature end of JPEG file\n"));
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("downsampeled/cut.jpg"))));

  ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("downsampeled"))).removeRecursively());
  form.runChoices->SetFailOnDamage(true);
  ASSERT_TRUE(ConvertToTheEnd(form));
  EXPECT_EQ(form.reportForm->detailsText->toPlainText(),
            QStringLiteral("1 file failed:\n  cut.jpg: damaged: JPEG file: Premature end of JPEG file\n"));
  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("downsampeled/cut.jpg"))));
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("downsampeled/whole.jpg"))));
}

// The window's run turns a photo stored on its side upright, as the
// terminal's does: the same code converts for both.
TEST_F(ConvertButton, TurnsAPhotoStoredOnItsSideUpright) {
  QDir folder(temp_.filePath(QStringLiteral("phone")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  // 48 x 32 upright, stored 32 x 48 with Exif orientation 6.
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/orientation/tag6.jpg"),
                          folder.filePath(QStringLiteral("IMG_0001.JPG"))));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  QFile file(folder.filePath(QStringLiteral("downsampeled/IMG_0001.JPG")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QImage::fromData(file.readAll(), "JPG").size(), QSize(48, 32));
}

// The window converts what the terminal converts: a phone's HEIC photo
// (once a HEIF reader is there) and a PNG screenshot with transparency,
// each under its name with .jpg in place of its extension.
TEST_F(ConvertButton, ConvertsOtherFormatsUnderJpgNames) {
  QDir folder(temp_.filePath(QStringLiteral("phone")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  struct Source {
    const char* fixture;
    const char* name;
    const char* output;
    QSize size;  // at 50 %
  };
  std::vector<Source> sources = {{"png/half-transparent.png", "Screenshot.PNG", "Screenshot.jpg", {32, 24}}};
  const TPictureFormat* heif = PictureFormatNamed("heic");
  if (heif != nullptr && IsRead(*heif)) {
    sources.push_back({"phone/IMG_0002.heic", "IMG_0002.HEIC", "IMG_0002.jpg", {32, 24}});
  }
  for (const Source& source : sources) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/") + QLatin1String(source.fixture),
                            folder.filePath(QLatin1String(source.name))));
  }
  // A GIF is found, not read, and the report says so.
  QFile gif(folder.filePath(QStringLiteral("anim.gif")));
  ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
  gif.write("GIF89a");
  gif.close();
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.sizeSlider->setValue(50);
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert %1 pictures?").arg(sources.size()));
  EXPECT_TRUE(form.reportForm->summaryLabel->text().endsWith(
      QStringLiteral("1 file of formats this program does not read was left as it is.")))
      << form.reportForm->summaryLabel->text().toStdString();
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    QFile file(folder.filePath(QStringLiteral("downsampeled/") + QLatin1String(source.output)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage output = QImage::fromData(file.readAll(), "JPG");
    EXPECT_EQ(output.size(), source.size);
    if (QLatin1String(source.name) == QLatin1String("Screenshot.PNG")) {
      // The transparent half on white, the opaque half red.
      EXPECT_GE(qGray(output.pixel(2, 12)), 245);
      EXPECT_GE(qRed(output.pixel(29, 12)), 245);
      EXPECT_LE(qGreen(output.pixel(29, 12)), 10);
    }
  }
}

// The window's run gives each output its source's modification time and the
// metadata the stored policy keeps: the photo policy's Exif, or nothing.
TEST_F(ConvertButton, OutputsKeepTheirSourcesDateAndWhatThePolicyKeeps) {
  QUORVEL_REQUIRE_EXIFTOOL();
  QDir folder(temp_.filePath(QStringLiteral("phone")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  const QString source = folder.filePath(QStringLiteral("IMG_0001.JPG"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/orientation/tag6.jpg"), source));
  const QDateTime taken(QDate(2019, 6, 1), QTime(12, 34, 56, 789), Qt::UTC);
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(taken, QFileDevice::FileModificationTime));
  }
  const QString output = folder.filePath(QStringLiteral("downsampeled/IMG_0001.JPG"));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  for (const char* policy : {"photo", "none"}) {
    SCOPED_TRACE(policy);
    form.runChoices->SetMetadata(QString::fromLatin1(policy));
    ASSERT_TRUE(ConvertToTheEnd(form));
    EXPECT_EQ(QFileInfo(output).lastModified().toUTC(), taken);
    const auto tags = test::ExifToolTags(output.toStdString());
    EXPECT_EQ(tags.contains("IFD0:Orientation") ? tags.at("IFD0:Orientation") : "", policy[0] == 'p' ? "1" : "");
  }
}

// The run works beside the window: the window goes on handling events
// while a picture is being made, and its controls are disabled until the
// run ends, so that no change seems to apply to a run that read its values.
TEST_F(ConvertButton, WindowAnswersWhileThePictureIsBeingMadeWithItsControlsDisabled) {
  const TOneProcessor oneProcessor;  // the window's thread shares it with the run
  QDir folder(temp_.path());
  WriteLargeBitmap(folder.filePath(QStringLiteral("large.bmp")));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.widthBox->setText(QStringLiteral("6000"));  // enlarging takes a while

  const QString output = folder.filePath(QStringLiteral("downsampeled/large.bmp"));
  int ticksWhileMaking = 0;
  QStringList enabledDuringRun;
  QTimer duringRun;
  duringRun.setInterval(0);
  QObject::connect(&duringRun, &QTimer::timeout, [&] {
    if (!progress_.isVisible()) return;
    ticksWhileMaking += QFileInfo::exists(output) ? 0 : 1;
    for (QWidget* control : std::initializer_list<QWidget*>{form.folderTree, form.qualitySlider, form.sizeSlider,
                                                            form.widthBox, form.heightBox, form.thresholdBox,
                                                            form.optionsButton, form.convertButton}) {
      if (control->isEnabled() && !enabledDuringRun.contains(control->objectName())) {
        enabledDuringRun << control->objectName();
      }
    }
  });
  duringRun.start();
  ASSERT_TRUE(ConvertToTheEnd(form));
  duringRun.stop();

  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  EXPECT_GT(ticksWhileMaking, 0) << "no event was handled while the picture was made";
  EXPECT_EQ(enabledDuringRun, QStringList{});
  EXPECT_TRUE(form.convertButton->isEnabled());
  EXPECT_TRUE(form.folderTree->isEnabled());
  EXPECT_EQ(QImage(output, "JPG").size(), QSize(6000, 4000));
}

TEST_F(ConvertButton, NoConvertsNothingAndReportsNothing) {
  QDir folder(temp_.path());
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form, QStringLiteral("&Nein")));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert 1 pictures?"));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("downsampeled"))));
  EXPECT_FALSE(progress_.isVisible());
  EXPECT_FALSE(form.reportForm->isVisible());
}

// Yes to converting no pictures is answered, not met with silence.
TEST_F(ConvertButton, NoPictureFoundIsSaidInTheReport) {
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(temp_.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert 0 pictures?"));
  EXPECT_FALSE(QFileInfo::exists(temp_.filePath(QStringLiteral("downsampeled"))));
  ASSERT_TRUE(form.reportForm->isVisible());
  EXPECT_EQ(form.reportForm->summaryLabel->text(), "No pictures were found in " + temp_.path() + ".");
  EXPECT_FALSE(form.reportForm->openFolderButton->isEnabled());
}

// One broken file among many does not cost the rest: the run goes on, and
// the report names each file that failed or could not be read, with why.
TEST_F(ConvertButton, KeepsGoingPastABrokenFileAndReportsIt) {
  QDir folder(temp_.path());
  WriteJpeg(folder.filePath(QStringLiteral("a.jpg")), 40, 30);
  QFile empty(folder.filePath(QStringLiteral("s/empty.jpg")));  // loads, cannot be decoded
  ASSERT_TRUE(folder.mkpath(QStringLiteral("s")));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile broken(folder.filePath(QStringLiteral("s/t/broken.jpg")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral("s/t")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("this is no JPEG");
  broken.close();
  WriteJpeg(folder.filePath(QStringLiteral("s/t/u/z.jpg")), 40, 30);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));

  ASSERT_EQ(boxes_.size(), 1u) << "no error box: the run went on";
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("downsampeled/a.jpg")), "JPG").size(), QSize(40, 30));
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("downsampeled/z.jpg")), "JPG").size(), QSize(40, 30));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("downsampeled/empty.jpg"))));
  ASSERT_TRUE(form.reportForm->isVisible());
  const QString summary = form.reportForm->summaryLabel->text();
  EXPECT_TRUE(summary.startsWith("Converted 2 of 4 pictures into " + folder.path() + "/downsampeled/ in ")) << summary;
  EXPECT_TRUE(summary.endsWith(" 1 picture failed. 1 file could not be read.")) << summary;
  ASSERT_TRUE(form.reportForm->detailsText->isVisibleTo(form.reportForm));
  EXPECT_EQ(form.reportForm->detailsText->toPlainText(),
            QStringLiteral("1 file failed:\n  s/empty.jpg: JPEG-Fehler #42 (Empty input file)\n"
                           "1 file could not be read and was skipped:\n"
                           "  s/t/broken.jpg: JPEG-Fehler #53 (Not a JPEG file: starts with 0x74 0x68)\n"));
}

// Cancel stops the run after the pictures in flight: every output written
// is complete, none of the pictures after it is written, and the report
// says how far the run got.
TEST_F(ConvertButton, CancelStopsWithCompleteOutputsOnlyAndSaysSo) {
  // Each enlarged to 6000 x 4000, one after another: long enough that the
  // run is far from its end when the second picture's turn comes.
  const TOneProcessor oneProcessor;
  WriteNestedPictures(temp_.path(), 24);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(temp_.path()));
  form.widthBox->setText(QStringLiteral("6000"));
  // Cancel once the second picture's turn has come.
  bool cancelled = false;
  QObject::connect(progress_.progressBar, &QProgressBar::valueChanged, &form, [&](int index) {
    if (cancelled || index < 1) return;
    QTest::mouseClick(progress_.cancelButton, Qt::LeftButton);
    cancelled = true;
  });
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_TRUE(cancelled);
  ASSERT_TRUE(form.reportForm->isVisible());
  ExpectStoppedWithTheFirstOutputsWhole(form.reportForm->summaryLabel->text(), temp_.path(), 24, QSize(6000, 4000));
}

// Esc and the close box of the progress window cancel as the button does.
TEST_F(ConvertButton, EscAndTheProgressCloseBoxCancelToo) {
  TQuorvelMainForm& form = Start();
  QSignalSpy cancels(&progress_, &TProgressForm::CancelRequested);
  form.Host().Report(TShowProgress{3});
  QTest::keyClick(&progress_, Qt::Key_Escape);
  EXPECT_EQ(cancels.count(), 1);
  EXPECT_FALSE(progress_.cancelButton->isEnabled());
  EXPECT_EQ(progress_.timeLeftLabel->text(), QStringLiteral("Stopping after the pictures in progress..."));
  QTest::keyClick(&progress_, Qt::Key_Escape);
  EXPECT_EQ(cancels.count(), 1) << "once per run";
  form.Host().Report(TShowProgress{3});
  EXPECT_TRUE(progress_.cancelButton->isEnabled());
  progress_.close();
  EXPECT_EQ(cancels.count(), 2);
  EXPECT_FALSE(progress_.isVisible());
}

// Closing the main window during a run asks; No goes on, Yes stops the run
// and closes the window once it has stopped, saving the settings.
TEST_F(ConvertButton, ClosingDuringARunAsksAndNeverLeavesTheRunBehind) {
  const TOneProcessor oneProcessor;  // the run still goes on once the first question is answered
  QDir folder(temp_.path());
  for (int i = 0; i < 20; ++i) WriteJpeg(folder.filePath(QStringLiteral("d%1/p%1.jpg").arg(i)), 300, 200);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.widthBox->setText(QStringLiteral("6000"));
  answers_ = {QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress_.isVisible(); }, 20000));
  form.close();
  EXPECT_TRUE(form.isVisible()) << "No: the run goes on";
  EXPECT_TRUE(form.Running());
  form.close();
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[1].text, boxes_[2].text);
  EXPECT_TRUE(boxes_[1].text.startsWith(QStringLiteral("A conversion is running."))) << boxes_[1].text;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 60000));
  EXPECT_FALSE(form.Running());
  EXPECT_FALSE(form.reportForm->isVisible());
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/JvIntegerEdit1_Value")).toString(),
            QStringLiteral("6000"));
  EXPECT_LT(FilesBelow(folder.filePath(QStringLiteral("downsampeled"))).size(), 20);
}

// The run ends while the question to close is still open: Yes closes all
// the same, with the settings saved.
TEST_F(ConvertButton, YesToClosingClosesWhenTheRunEndedDuringTheQuestion) {
  QDir folder(temp_.path());
  for (int i = 0; i < 3; ++i) WriteJpeg(folder.filePath(QStringLiteral("d%1/p%1.jpg").arg(i)), 300, 200);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.qualitySlider->setValue(77);
  form.widthBox->setText(QStringLiteral("6000"));  // long enough to ask during it
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 20000));
  ASSERT_TRUE(form.Running());
  bool endedDuringTheQuestion = false;
  SetBoxAnswerer([&](QMessageBox& box) -> QAbstractButton* {
    endedDuringTheQuestion = QTest::qWaitFor([&] { return !form.Running(); }, 60000);
    return box.defaultButton();
  });
  form.close();
  EXPECT_TRUE(endedDuringTheQuestion);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/TrackBar1_Position")).toString(), QStringLiteral("77"));
}

// A new run's question does not stand beside the last run's report.
TEST_F(ConvertButton, NewRunClosesTheLastReport) {
  QDir folder(temp_.path());
  WriteJpeg(folder.filePath(QStringLiteral("p.jpg")), 40, 30);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_TRUE(form.reportForm->isVisible());
  bool reportShown = true;
  SetBoxAnswerer([&](QMessageBox& box) -> QAbstractButton* {
    reportShown = form.reportForm->isVisible();
    return box.escapeButton();
  });
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 60000));
  EXPECT_FALSE(reportShown);
}

// The choices of the Options dialog reach the run.
TEST_F(ConvertButton, KeptSubFoldersFromTheOptionsGiveEachPictureItsOwnOutput) {
  QDir folder(temp_.path());
  WriteJpeg(folder.filePath(QStringLiteral("same.jpg")), 40, 30);
  WriteJpeg(folder.filePath(QStringLiteral("s/same.jpg")), 20, 10);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.runChoices->SetKeepTree(true);
  ASSERT_TRUE(ConvertToTheEnd(form));
  EXPECT_EQ(FilesBelow(folder.filePath(QStringLiteral("downsampeled"))),
            (QStringList{QStringLiteral("s/same.jpg"), QStringLiteral("same.jpg")}));
  EXPECT_FALSE(form.reportForm->summaryLabel->text().contains(QStringLiteral("replaced")));
}

// Same-named pictures into the one folder: the question says how many
// would be lost, and its default answer keeps them all in their
// sub-folders; the Options' choice stays as it was.
TEST_F(ConvertButton, QuestionNamesThePicturesLostAndItsDefaultKeepsThemAll) {
  QDir folder(temp_.path());
  WriteJpeg(folder.filePath(QStringLiteral("same.jpg")), 40, 30);
  WriteJpeg(folder.filePath(QStringLiteral("s/same.jpg")), 20, 10);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("Do you want to convert 2 pictures?\n\n1 picture would be "
                                                       "lost: it has the same name as a picture in another")))
      << boxes_[0].text;
  EXPECT_TRUE(boxes_[0].checked);
  EXPECT_EQ(FilesBelow(folder.filePath(QStringLiteral("downsampeled"))),
            (QStringList{QStringLiteral("s/same.jpg"), QStringLiteral("same.jpg")}));
  EXPECT_FALSE(form.runChoices->KeepTree());
}

// The long edge and the file-size limit set in Options reach the run as
// --long-edge and --max-size do: the longer side becomes the long edge
// whatever the window's width box says, and the file is no larger.
TEST_F(ConvertButton, LongEdgeAndFileSizeLimitFromTheOptionsReachTheRun) {
  QDir folder(temp_.path());
  QImage noise(400, 300, QImage::Format_RGB32);
  quint32 seed = 1;
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
  }
  ASSERT_TRUE(noise.save(folder.filePath(QStringLiteral("noise.png"))));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.widthBox->setText(QStringLiteral("50"));
  QTest::mouseClick(form.optionsButton, Qt::LeftButton);
  auto* options = form.findChild<TOptionsDialog*>();
  ASSERT_NE(options, nullptr);
  auto* longEdge = options->findChild<QSpinBox*>(QStringLiteral("LongEdgeBox"));
  auto* kilobytes = options->findChild<QSpinBox*>(QStringLiteral("MaxFileKilobytesBox"));
  ASSERT_TRUE(longEdge && kilobytes);
  EXPECT_EQ(longEdge->text(), QStringLiteral("off"));
  EXPECT_EQ(kilobytes->text(), QStringLiteral("no limit"));
  longEdge->setValue(200);
  kilobytes->setValue(20);
  options->accept();
  EXPECT_FALSE(form.widthBox->isEnabled()) << "the long edge takes its place";
  ASSERT_TRUE(ConvertToTheEnd(form));
  QFile output(folder.filePath(QStringLiteral("downsampeled/noise.jpg")));
  ASSERT_TRUE(output.open(QIODevice::ReadOnly));
  const QByteArray data = output.readAll();
  EXPECT_EQ(QImage::fromData(data, "JPG").size(), QSize(200, 150));
  EXPECT_LE(data.size(), 20000);
  EXPECT_GT(data.size(), 5000) << "the highest quality that fits, not the lowest";
  EXPECT_FALSE(form.reportForm->summaryLabel->text().contains(QStringLiteral("file-size limit")))
      << form.reportForm->summaryLabel->text();
}

// Whether the JPEG data is baseline (its frame is SOF0) and its Huffman
// tables, every DHT segment in order.
bool IsBaseline(const QByteArray& jpeg) { return jpeg.contains(QByteArray("\xFF\xC0", 2)); }
QByteArray HuffmanTables(const QByteArray& jpeg) {
  QByteArray tables;
  for (qsizetype at = 2; at + 4 <= jpeg.size() && static_cast<quint8>(jpeg[at]) == 0xFF;) {
    const int marker = static_cast<quint8>(jpeg[at + 1]);
    const int length = static_cast<quint8>(jpeg[at + 2]) << 8 | static_cast<quint8>(jpeg[at + 3]);
    if (marker == 0xC4) tables += jpeg.mid(at + 4, length - 2);
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return tables;
}

// The name pattern and the optimised Huffman tables of Options reach the
// window's run: the second run writes noise_400x300.jpg beside the first
// run's noise.jpg, still baseline, with tables of its own, smaller, and
// with the very pixels of the standard tables' file as Qt's own JPEG
// reader decodes both.
TEST_F(ConvertButton, NamePatternAndOptimizedTablesFromTheOptionsReachTheRun) {
  QDir folder(temp_.filePath(QStringLiteral("noise")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  QImage noise(400, 300, QImage::Format_RGB32);
  quint32 seed = 7;
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
  }
  ASSERT_TRUE(noise.save(folder.filePath(QStringLiteral("noise.png"))));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.qualitySlider->setValue(85);
  ASSERT_TRUE(ConvertToTheEnd(form));

  TOptionsDialog* options = nullptr;
  QTest::mouseClick(form.optionsButton, Qt::LeftButton);
  for (TOptionsDialog* dialog : form.findChildren<TOptionsDialog*>()) options = dialog;
  ASSERT_NE(options, nullptr);
  QTest::keyClicks(options->findChild<QLineEdit*>(QStringLiteral("NamePatternField")),
                   QStringLiteral("{name}_{width}x{height}.jpg"));
  options->findChild<QCheckBox*>(QStringLiteral("OptimizeHuffmanBox"))->click();
  options->accept();
  ASSERT_TRUE(ConvertToTheEnd(form));

  EXPECT_EQ(FilesBelow(folder.path()),
            (QStringList{"downsampeled/noise.jpg", "downsampeled/noise_400x300.jpg", "noise.png"}));
  QFile standardFile(folder.filePath(QStringLiteral("downsampeled/noise.jpg")));
  QFile optimizedFile(folder.filePath(QStringLiteral("downsampeled/noise_400x300.jpg")));
  ASSERT_TRUE(standardFile.open(QIODevice::ReadOnly) && optimizedFile.open(QIODevice::ReadOnly));
  const QByteArray standard = standardFile.readAll();
  const QByteArray optimized = optimizedFile.readAll();
  EXPECT_TRUE(IsBaseline(standard));
  EXPECT_TRUE(IsBaseline(optimized)) << "still baseline";
  EXPECT_NE(HuffmanTables(optimized), HuffmanTables(standard));
  EXPECT_LT(optimized.size(), standard.size());
  const QImage standardPixels = QImage::fromData(standard, "JPG").convertToFormat(QImage::Format_RGB888);
  const QImage optimizedPixels = QImage::fromData(optimized, "JPG").convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(standardPixels.size(), QSize(400, 300));
  EXPECT_TRUE(optimizedPixels == standardPixels) << "the same pixels";
}

// With PNG alone chosen, the JPEG beside it is not converted and, as with
// quorvel-batch --formats png, not listed either: it is neither asked about
// nor named among the formats not read.
TEST_F(ConvertButton, FormatsLeftOutAreNotConverted) {
  QDir folder(temp_.filePath(QStringLiteral("mixed")));
  WriteJpeg(folder.filePath(QStringLiteral("photo.jpg")), 40, 30);
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/png/half-transparent.png"),
                          folder.filePath(QStringLiteral("screen.png"))));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.runChoices->SetFormats(QStringLiteral("png"));
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert 1 pictures?"));
  EXPECT_EQ(FilesBelow(folder.path()),
            (QStringList{"downsampeled/screen.jpg", "photo.jpg", "screen.png"}));
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("downsampeled/screen.jpg")), "JPG").size(), QSize(64, 48));
  const QString summary = form.reportForm->summaryLabel->text();
  EXPECT_TRUE(summary.startsWith("The picture was converted into " + folder.path() + "/downsampeled/ in ")) << summary;
  EXPECT_FALSE(summary.contains(QStringLiteral("does not read"))) << summary;
}

// A run whose outputs would replace its sources (here "downsampeled" is a
// link back to the folder) is refused in the error box before it asks.
TEST_F(ConvertButton, OutputsOverTheSourcesAreRefusedInTheErrorBox) {
  QDir folder(temp_.filePath(QStringLiteral("linked")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  ASSERT_TRUE(QFile::link(folder.path(), folder.filePath(QStringLiteral("downsampeled"))));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u) << "no confirmation";
  EXPECT_EQ(boxes_[0].caption, QStringLiteral("Quorvel"));
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Refusing to write into ") + folder.path() +
                                QStringLiteral("/downsampeled/: it is the folder being converted, so the outputs "
                                               "would replace their sources."));
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("a.bmp")), "BMP").size(), QSize(40, 30));
  EXPECT_TRUE(form.convertButton->isEnabled());
}

// A width and a height with the fit choice: each picture keeps its aspect
// ratio inside the 200 x 100 box. Worked by hand: 400 x 300 scales by
// min(200/400, 100/300) = 1/3 to 133.3 x 100, 300 x 400 by 1/4 to 75 x 100;
// 150 x 80 is inside already. Without it, all three are stretched.
TEST_F(ConvertButton, FitInsideTheBoxKeepsEachPicturesAspectRatio) {
  struct Case {
    bool fit;
    QSize landscape, portrait, inside;
  };
  const Case cases[] = {
      {true, {133, 100}, {75, 100}, {150, 80}},
      {false, {200, 100}, {200, 100}, {200, 100}},
  };
  QDir folder(temp_.filePath(QStringLiteral("box")));
  WriteJpeg(folder.filePath(QStringLiteral("landscape.jpg")), 400, 300);
  WriteJpeg(folder.filePath(QStringLiteral("portrait.jpg")), 300, 400);
  WriteJpeg(folder.filePath(QStringLiteral("inside.jpg")), 150, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit ? "fit" : "stretch");
    TQuorvelMainForm& form = Start();
    ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
    form.widthBox->setText(QStringLiteral("200"));
    form.heightBox->setText(QStringLiteral("100"));
    form.runChoices->SetFitInsideBox(c.fit);
    ASSERT_TRUE(ConvertToTheEnd(form));
    const auto sizeOf = [&folder](const char* name) {
      return QImage(folder.filePath(QStringLiteral("downsampeled/") + QLatin1String(name)), "JPG").size();
    };
    EXPECT_EQ(sizeOf("landscape.jpg"), c.landscape);
    EXPECT_EQ(sizeOf("portrait.jpg"), c.portrait);
    EXPECT_EQ(sizeOf("inside.jpg"), c.inside);
    Stop();
  }
}

// Another folder from the Options takes the outputs, made with the folders
// on its way; the report names it and opens it.
TEST_F(ConvertButton, AnotherFolderTakesTheOutputsAndTheReportNamesIt) {
  QDir folder(temp_.filePath(QStringLiteral("pictures")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  const QString other = temp_.filePath(QStringLiteral("elsewhere/small"));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.runChoices->SetIntoOtherFolder(true);
  form.runChoices->SetOtherFolder(other);
  ASSERT_TRUE(ConvertToTheEnd(form));
  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation";
  EXPECT_EQ(FilesBelow(other), QStringList{QStringLiteral("a.bmp")});
  EXPECT_EQ(QImage(other + QStringLiteral("/a.bmp"), "JPG").size(), QSize(40, 30));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("downsampeled"))));
  ASSERT_TRUE(form.reportForm->isVisible());
  EXPECT_TRUE(form.reportForm->summaryLabel->text().startsWith("The picture was converted into " + other + "/ in "))
      << form.reportForm->summaryLabel->text();
  UrlRecorder recorder;
  QTest::mouseClick(form.reportForm->openFolderButton, Qt::LeftButton);
  EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(other + QLatin1Char('/'))});
}

// With "Write into another folder" on, a folder that is not named, or not
// by a full path, stops the run before it asks; the folder converted is
// refused the same way as any place where outputs would replace sources.
TEST_F(ConvertButton, AnotherFolderThatCannotBeUsedIsShownInTheErrorBox) {
  QDir folder(temp_.filePath(QStringLiteral("pictures")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  struct Case {
    QString other;
    QString message;
  };
  const Case cases[] = {
      {QString(), QStringLiteral("\"Write into another folder\" is on, but no folder is chosen: choose one in "
                                 "Options, or turn it off.")},
      {QStringLiteral("small"), QStringLiteral("The folder to write into, \"small\", is not a full path: choose it "
                                               "in Options with Browse.")},
      {folder.path(), QStringLiteral("Refusing to write into ") + folder.path() +
                          QStringLiteral("/: it is the folder being converted, so the outputs would replace their "
                                         "sources.")},
  };
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.runChoices->SetIntoOtherFolder(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.toStdString());
    boxes_.clear();
    form.runChoices->SetOtherFolder(c.other);
    ASSERT_TRUE(ConvertToTheEnd(form));
    ASSERT_EQ(boxes_.size(), 1u) << "no confirmation";
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Quorvel"));
    EXPECT_EQ(boxes_[0].text, c.message);
    EXPECT_FALSE(form.reportForm->isVisible());
    EXPECT_TRUE(form.convertButton->isEnabled());
    answers_.clear();
  }
  EXPECT_EQ(FilesBelow(temp_.path()).filter(QStringLiteral(".bmp")), QStringList{QStringLiteral("pictures/a.bmp")});
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("a.bmp")), "BMP").size(), QSize(40, 30));
}

}  // namespace
}  // namespace quorvel::ui

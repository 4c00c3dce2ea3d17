#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <vector>

#include "convert/picture_formats.h"
#include "support/exiftool.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

using ConvertButton = MainFormFixture;

// A 40 x 30 picture in a 24-bit bitmap file.
void WriteBitmap(const QString& path) {
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(QColor(200, 120, 40));
  ASSERT_TRUE(picture.save(path, "BMP"));
}

TEST_F(ConvertButton, ConvertsTheChosenFolderAfterYes) {
  QDir folder(temp_.filePath(QStringLiteral("pictures")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral("sub")));
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  WriteBitmap(folder.filePath(QStringLiteral("sub/b.BMP")));

  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.sizeSlider->setValue(50);
  QSignalSpy positions(progress_.progressBar, &QProgressBar::valueChanged);
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);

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
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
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
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.sizeSlider->setValue(50);
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert %1 pictures?").arg(sources.size()));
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
    answers_ = {QStringLiteral("&Ja")};
    QTest::mouseClick(form.convertButton, Qt::LeftButton);
    EXPECT_EQ(QFileInfo(output).lastModified().toUTC(), taken);
    const auto tags = test::ExifToolTags(output.toStdString());
    EXPECT_EQ(tags.contains("IFD0:Orientation") ? tags.at("IFD0:Orientation") : "", policy[0] == 'p' ? "1" : "");
  }
}

// The window answers while the run processes events, and the run reads the
// values anew for each file.
TEST_F(ConvertButton, ChangeDuringTheRunAppliesToTheFilesNotYetConverted) {
  QDir folder(temp_.path());
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  for (const char* name : {"a.jpg", "b.jpg"}) ASSERT_TRUE(picture.save(folder.filePath(QLatin1String(name)), "JPG"));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));

  // A zero timer fires whenever the run lets events through.
  QString secondFile;
  bool convertEnabledDuringRun = false;
  QTimer duringRun;
  duringRun.setInterval(0);
  QObject::connect(&duringRun, &QTimer::timeout, [&] {
    convertEnabledDuringRun |= form.convertButton->isEnabled();
    if (secondFile.isEmpty() && progress_.isVisible() && progress_.currentLabel->text() == QStringLiteral("2")) {
      secondFile = progress_.fileNameLabel->text();
      form.sizeSlider->setValue(50);
    }
  });
  duringRun.start();
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  duringRun.stop();

  ASSERT_FALSE(secondFile.isEmpty()) << "no events were processed during the run";
  EXPECT_FALSE(convertEnabledDuringRun) << "a second press could nest a run";
  EXPECT_TRUE(form.convertButton->isEnabled());
  const QString firstFile = secondFile == QStringLiteral("a.jpg") ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg");
  EXPECT_EQ(QImage(folder.filePath("downsampeled/" + firstFile), "JPG").size(), QSize(40, 30));
  EXPECT_EQ(QImage(folder.filePath("downsampeled/" + secondFile), "JPG").size(), QSize(20, 15));
}

// A bitmap file reaches no point where the run itself lets events through,
// so events arriving while its picture is being made show that the window
// keeps answering while it waits for the workers.
TEST_F(ConvertButton, WindowAnswersWhileAPictureIsBeingMade) {
  QDir folder(temp_.path());
  QImage picture(3000, 2000, QImage::Format_RGB888);
  picture.fill(QColor(10, 80, 160));
  ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("large.bmp")), "BMP"));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.widthBox->setText(QStringLiteral("6000"));  // enlarging takes a while

  int ticksWhileConverting = 0;
  QTimer duringRun;
  duringRun.setInterval(0);
  QObject::connect(&duringRun, &QTimer::timeout, [&] { ticksWhileConverting += progress_.isVisible() ? 1 : 0; });
  duringRun.start();
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  duringRun.stop();

  ASSERT_EQ(boxes_.size(), 1u) << "only the confirmation, no error";
  EXPECT_GT(ticksWhileConverting, 0);
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("downsampeled/large.bmp")), "JPG").size(), QSize(6000, 4000));
}

TEST_F(ConvertButton, NoConvertsNothing) {
  QDir folder(temp_.path());
  WriteBitmap(folder.filePath(QStringLiteral("a.bmp")));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  answers_ = {QStringLiteral("&Nein")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert 1 pictures?"));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("downsampeled"))));
  EXPECT_FALSE(progress_.isVisible());
}

TEST_F(ConvertButton, FailureEndsTheRunInTheErrorBoxAndTheWindowGoesOn) {
  QDir folder(temp_.path());
  QFile empty(folder.filePath(QStringLiteral("empty.jpg")));  // loads, cannot be decoded
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  answers_ = {QStringLiteral("&Ja")};
  QTest::mouseClick(form.convertButton, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].caption, QStringLiteral("Quorvel"));
  EXPECT_EQ(boxes_[1].icon, QMessageBox::Critical);
  // The failure's own message, with the full stop the error box adds.
  EXPECT_EQ(boxes_[1].text, QStringLiteral("JPEG-Fehler #42."));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.convertButton->isEnabled());
}

}  // namespace
}  // namespace quorvel::ui

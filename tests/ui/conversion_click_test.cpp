#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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

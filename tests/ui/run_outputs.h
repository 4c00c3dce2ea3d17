#pragma once
// Pictures for a window's run and what the run left behind: shared by the
// tests of the window offscreen and on a real screen.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <cstdio>

namespace quorvel::ui {

// Every file below folder, hidden ones too, by its path from folder on,
// sorted.
inline QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

// count JPEG files of 300 x 200 below folder: p0.jpg in it, p1.jpg a folder
// deeper, and so on, so that the walk takes them in their order.
inline void WriteNestedPictures(const QString& folder, int count) {
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  for (int i = 0; i < count; ++i) {
    const QString path = folder + QLatin1Char('/') + QStringLiteral("s/").repeated(i) + QStringLiteral("p%1.jpg").arg(i);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(picture.save(path, "JPG"));
  }
}

// A 3000 x 2000 bitmap file at path, one colour: enlarged to a width of
// 6000 it takes a while to make on any machine.
inline void WriteLargeBitmap(const QString& path) {
  QImage picture(3000, 2000, QImage::Format_RGB888);
  picture.fill(QColor(10, 80, 160));
  ASSERT_TRUE(picture.save(path, "BMP"));
}

// After a run over WriteNestedPictures(folder, count), each picture made
// size, whose report summary says it was stopped part-way: the outputs are
// exactly the first pictures, each whole, with nothing after them and no
// temporary file.
inline void ExpectStoppedWithTheFirstOutputsWhole(const QString& summary, const QString& folder, int count,
                                                  QSize size) {
  int done = -1;
  const QByteArray format = "Stopped after %d of " + QByteArray::number(count) + " pictures:";
  ASSERT_EQ(std::sscanf(summary.toUtf8().constData(), format.constData(), &done), 1) << summary.toStdString();
  EXPECT_GE(done, 1);
  EXPECT_LT(done, count);
  QStringList expected;
  for (int i = 0; i < done; ++i) expected << QStringLiteral("p%1.jpg").arg(i);
  expected.sort();
  const QString outputFolder = folder + QStringLiteral("/downsampeled");
  const QStringList outputs = FilesBelow(outputFolder);
  EXPECT_EQ(outputs, expected);
  for (const QString& output : outputs) {
    EXPECT_EQ(QImage(outputFolder + QLatin1Char('/') + output, "JPG").size(), size) << output.toStdString();
  }
}

}  // namespace quorvel::ui

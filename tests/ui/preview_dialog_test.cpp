#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "convert/dry_run.h"
#include "one_processor.h"
#include "run_outputs.h"
#include "ui/preview_dialog.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

// A picture full of detail, so that every setting changes its bytes: a JPEG
// file of width x height made by Qt's own writer.
void WriteDetailedJpeg(const QString& path, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb((x * 7) ^ (y * 3), (x + y * 5) & 0xFF, (x * y) & 0xFF));
  }
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  ASSERT_TRUE(picture.save(path, "JPG", 95));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The picture as Qt's own decoder gives it, turned as a viewer turns it.
QImage Decoded(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The largest difference of a channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return largest;
}

class PreviewFixture : public MainFormFixture {
 protected:
  // The window on folder with the preview open and made.
  TPreviewDialog& OpenOn(const QString& folder) {
    TQuorvelMainForm& form = Start();
    EXPECT_TRUE(form.folderTree->SelectFolder(folder));
    QTest::mouseClick(form.previewButton, Qt::LeftButton);
    EXPECT_NE(form.previewDialog, nullptr);
    EXPECT_TRUE(form.previewDialog->isVisible());
    EXPECT_TRUE(Settled(*form.previewDialog));
    return *form.previewDialog;
  }
  // Waits, with the event loop running, until the preview has been made.
  [[nodiscard]] static bool Settled(const TPreviewDialog& preview) {
    return QTest::qWaitFor([&preview] { return !preview.Busy(); }, 60000);
  }
};

using Preview = PreviewFixture;

// --- the preview is the run's output ---------------------------------------

struct BytesCase {
  const char* name;
  int quality, percent, width, height, threshold;
  int longEdge, maxKilobytes;  // Options
};
const BytesCase kBytesCases[] = {
    //                        quality  %   width height threshold  long edge  kB
    {"QualityAndRelativeSize", 85, 50, 0, 0, 0, 0, 0},
    {"AbsoluteWidth", 30, 100, 200, 0, 0, 0, 0},
    {"BelowTheThreshold", 60, 50, 0, 0, 1000, 0, 0},
    {"LongEdgeOfOptions", 75, 100, 0, 0, 0, 150, 0},
    {"FileSizeLimitOfOptions", 95, 100, 0, 0, 0, 0, 20},
};

void PrintTo(const BytesCase& row, std::ostream* out) { *out << row.name; }

class PreviewBytes : public PreviewFixture, public testing::WithParamInterface<BytesCase> {};

// For a picture taken as it is and one the run turns upright, the bytes
// the preview shows are those of the output file a run with the same
// settings writes.
TEST_P(PreviewBytes, AreTheRunsOutputForTheSameFileAndSettings) {
  const BytesCase& row = GetParam();
  QDir folder(temp_.filePath(QStringLiteral("photos")));
  WriteDetailedJpeg(folder.filePath(QStringLiteral("detail.jpg")), 640, 480);
  // 48 x 32 upright, stored 32 x 48 with Exif orientation 6.
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/orientation/tag6.jpg"),
                          folder.filePath(QStringLiteral("turned.jpg"))));
  TPreviewDialog& preview = OpenOn(folder.path());
  TQuorvelMainForm& form = *form_;
  form.qualitySlider->setValue(row.quality);
  form.sizeSlider->setValue(row.percent);
  form.widthBox->SetValue(row.width);
  form.heightBox->SetValue(row.height);
  form.thresholdBox->SetValue(row.threshold);
  form.runChoices->SetLongEdge(row.longEdge);
  form.runChoices->SetMaxFileKilobytes(row.maxKilobytes);
  std::vector<std::pair<QString, QByteArray>> shown;
  for (const char* name : {"detail.jpg", "turned.jpg"}) {
    ASSERT_TRUE(preview.ChoosePicture(folder.filePath(QLatin1String(name))));
    ASSERT_TRUE(Settled(preview));
    shown.emplace_back(QLatin1String(name), Bytes(preview.OutputBytes()));
  }
  ASSERT_TRUE(ConvertToTheEnd(form));
  for (const auto& [name, bytes] : shown) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray written = FileBytes(folder.filePath(QStringLiteral("downsampeled/") + name));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(bytes.size(), written.size());
    EXPECT_TRUE(bytes == written) << "the preview's bytes differ from the run's output";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, PreviewBytes, testing::ValuesIn(kBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sizes said are those of the files and of the pictures as another
// decoder reads them, and each pane shows its file's picture, turned
// upright: the output the bytes decode to, not the picture before its
// encoding.
TEST_F(Preview, ShowsTheSizesAndPicturesOfTheOriginalAndTheOutput) {
  QDir folder(temp_.filePath(QStringLiteral("photos")));
  WriteDetailedJpeg(folder.filePath(QStringLiteral("detail.jpg")), 640, 480);
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/orientation/tag6.jpg"),
                          folder.filePath(QStringLiteral("turned.jpg"))));
  TPreviewDialog& preview = OpenOn(folder.path());
  form_->qualitySlider->setValue(10);  // the encoding's loss is plain to see
  form_->sizeSlider->setValue(50);
  std::vector<std::pair<QString, QString>> labels;
  std::vector<std::pair<QImage, QImage>> pictures;
  for (const char* name : {"detail.jpg", "turned.jpg"}) {
    ASSERT_TRUE(preview.ChoosePicture(folder.filePath(QLatin1String(name))));
    ASSERT_TRUE(Settled(preview));
    labels.emplace_back(preview.originalLabel->text(), preview.outputLabel->text());
    ASSERT_FALSE(preview.originalView->Picture().Empty());
    ASSERT_FALSE(preview.outputView->Picture().Empty());
    pictures.emplace_back(preview.originalView->Picture().Full(), preview.outputView->Picture().Full());
  }
  ASSERT_TRUE(ConvertToTheEnd(*form_));
  for (std::size_t i = 0; i < 2; ++i) {
    const QString name = QLatin1String(i == 0 ? "detail.jpg" : "turned.jpg");
    SCOPED_TRACE(name.toStdString());
    const QString source = folder.filePath(name);
    const QString output = folder.filePath(QStringLiteral("downsampeled/") + name);
    const QImage original = Decoded(source);
    const QImage written = Decoded(output);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(labels[i].first, QStringLiteral("Original: %1 x %2 pixels, %3 bytes")
                                   .arg(original.width())
                                   .arg(original.height())
                                   .arg(QFileInfo(source).size()));
    EXPECT_EQ(labels[i].second, QStringLiteral("Output: %1 x %2 pixels, %3 bytes")
                                    .arg(written.width())
                                    .arg(written.height())
                                    .arg(QFileInfo(output).size()));
    ASSERT_EQ(pictures[i].first.size(), original.size());
    ASSERT_EQ(pictures[i].second.size(), written.size());
    // Two decoders of one stream differ by a few levels at most: their
    // inverse transforms round apart. The picture before its encoding at
    // quality 10 differs by tens.
    EXPECT_LE(LargestDifference(pictures[i].first, original), 4);
    EXPECT_LE(LargestDifference(pictures[i].second, written), 4);
  }
  EXPECT_EQ(pictures[1].first.size(), QSize(48, 32)) << "the original stands upright";
}

// Both panes show the same part of the picture at the same place and
// scale, whatever the zoom, and a drag or the wheel in one moves both.
TEST_F(Preview, ShowsBothPicturesAtTheSamePlaceAndScale) {
  QDir folder(temp_.filePath(QStringLiteral("photos")));
  WriteDetailedJpeg(folder.filePath(QStringLiteral("detail.jpg")), 1200, 900);
  TPreviewDialog& preview = OpenOn(folder.path());
  form_->sizeSlider->setValue(50);
  ASSERT_TRUE(Settled(preview));
  ASSERT_EQ(preview.outputView->Picture().Size(), QSize(600, 450));
  ASSERT_EQ(preview.originalView->Picture().Size(), QSize(1200, 900));
  ASSERT_EQ(preview.originalView->size(), preview.outputView->size());
  const QSize pane = preview.outputView->size();
  const double ratio = preview.outputView->devicePixelRatioF();
  for (int index = 0; index < preview.zoomList->count(); ++index) {
    preview.zoomList->setCurrentIndex(index);
    const double zoom = preview.zoomList->currentData().toDouble();
    SCOPED_TRACE(preview.zoomList->currentText().toStdString());
    const QRectF rect = preview.outputView->PictureRect();
    EXPECT_EQ(preview.originalView->PictureRect(), rect);
    if (zoom > 0) {
      // Counted in the output's pixels, on the screen's own.
      EXPECT_DOUBLE_EQ(rect.width(), 600 * zoom / ratio);
      EXPECT_DOUBLE_EQ(rect.height(), 450 * zoom / ratio);
    } else {
      // The whole picture, as large as the pane allows.
      EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(pane)).contains(rect.adjusted(0.01, 0.01, -0.01, -0.01)));
      EXPECT_TRUE(qFuzzyCompare(rect.width(), pane.width()) || qFuzzyCompare(rect.height(), pane.height()));
    }
  }
  preview.zoomList->setCurrentIndex(preview.zoomList->findData(4.0));
  const QRectF before = preview.originalView->PictureRect();
  const QPoint middle = preview.originalView->rect().center();
  QTest::mousePress(preview.originalView, Qt::LeftButton, {}, middle);
  QTest::mouseMove(preview.originalView, middle + QPoint(40, 30));
  QTest::mouseRelease(preview.originalView, Qt::LeftButton, {}, middle + QPoint(40, 30));
  EXPECT_EQ(preview.originalView->PictureRect(), before.translated(40, 30)) << "the drag pans the picture";
  EXPECT_EQ(preview.outputView->PictureRect(), preview.originalView->PictureRect());
  QWheelEvent wheel(QPointF(middle), preview.outputView->mapToGlobal(QPointF(middle)), {}, {0, -120}, Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(preview.outputView, &wheel);
  EXPECT_EQ(preview.zoomList->currentData().toDouble(), 2.0) << "the wheel zooms out a step";
  EXPECT_EQ(preview.outputView->PictureRect(), preview.originalView->PictureRect());
}

// --- the preview follows the settings without holding up the window --------

// While a large picture is made, the window handles its events; a change
// of settings meanwhile is answered by the newest settings' preview.
TEST_F(Preview, WindowAnswersWhileALargePictureIsMadeAndTheNewestSettingsWin) {
  const TOneProcessor oneProcessor;  // the window's thread shares it with the preview
  QDir folder(temp_.path());
  WriteLargeBitmap(folder.filePath(QStringLiteral("large.bmp")));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.widthBox->setText(QStringLiteral("6000"));  // enlarging takes a while

  int ticksWhileMaking = 0;
  TPreviewDialog* preview = nullptr;
  QTimer during;
  during.setInterval(0);
  QObject::connect(&during, &QTimer::timeout, [&] { ticksWhileMaking += preview != nullptr && preview->Busy(); });
  during.start();
  QTest::mouseClick(form.previewButton, Qt::LeftButton);
  preview = form.previewDialog;
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->Pictures().isEmpty(); }, 60000));
  ASSERT_TRUE(preview->Busy()) << "the first preview is asked for as the pictures arrive";
  // Changed while the first preview is under way, in steps.
  for (const int quality : {90, 70, 50}) form.qualitySlider->setValue(quality);
  const int ticksBefore = ticksWhileMaking;
  ASSERT_TRUE(Settled(*preview));
  during.stop();

  EXPECT_GT(ticksWhileMaking - ticksBefore, 0) << "no event was handled while the preview was made";
  EXPECT_EQ(preview->ShownRequest().Quality, 50);
  EXPECT_EQ(preview->ShownRequest(), form.ReadSettings());
  EXPECT_TRUE(preview->outputLabel->text().startsWith(QStringLiteral("Output: 6000 x 4000 pixels, ")))
      << preview->outputLabel->text();
}

// --- the pictures to choose from ---------------------------------------------

// The folder's pictures as the run takes them, the first one shown; another
// chosen is shown instead; the list follows the formats and the folder.
TEST_F(Preview, ListsTheFoldersPicturesAsTheRunFindsThemAndShowsTheOneChosen) {
  QDir folder(temp_.filePath(QStringLiteral("photos")));
  WriteDetailedJpeg(folder.filePath(QStringLiteral("b/c/deep.jpg")), 200, 100);
  WriteDetailedJpeg(folder.filePath(QStringLiteral("b/middle.jpg")), 320, 240);
  WriteDetailedJpeg(folder.filePath(QStringLiteral("top.jpg")), 300, 200);
  WriteDetailedJpeg(folder.filePath(QStringLiteral("downsampeled/earlier.jpg")), 30, 20);  // a run's output
  ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(folder.filePath(QStringLiteral("b/drawing.png"))));
  TPreviewDialog& preview = OpenOn(folder.path());

  TConversionRequest request = form_->ReadSettings();
  QStringList runs;
  PlanConversion(request, [&](const TPlannedPicture& planned) { runs << QString::fromStdString(planned.path); });
  ASSERT_EQ(runs.size(), 4);
  EXPECT_EQ(preview.Pictures(), runs);
  EXPECT_EQ(preview.pictureList->count(), 4);
  EXPECT_EQ(preview.pictureList->currentIndex(), 0);
  const auto originalOf = [&](const QString& path) {
    const QSize size = QImageReader(path).size();
    return QStringLiteral("Original: %1 x %2 pixels, %3 bytes")
        .arg(size.width())
        .arg(size.height())
        .arg(QFileInfo(path).size());
  };
  EXPECT_EQ(preview.originalLabel->text(), originalOf(runs[0]));
  EXPECT_EQ(preview.pictureList->currentText(), QDir::toNativeSeparators(QDir(folder).relativeFilePath(runs[0])));

  preview.pictureList->setCurrentIndex(2);
  ASSERT_TRUE(Settled(preview));
  EXPECT_EQ(preview.originalLabel->text(), originalOf(runs[2]));

  form_->runChoices->SetFormats(QStringLiteral("jpeg"));
  ASSERT_TRUE(Settled(preview));
  runs.removeIf([](const QString& path) { return path.endsWith(QLatin1String(".png")); });
  EXPECT_EQ(preview.Pictures(), runs);

  ASSERT_TRUE(form_->folderTree->SelectFolder(folder.filePath(QStringLiteral("b/c"))));
  ASSERT_TRUE(Settled(preview));
  EXPECT_EQ(preview.Pictures(), QStringList{folder.filePath(QStringLiteral("b/c/deep.jpg"))});
  EXPECT_EQ(preview.originalLabel->text(), originalOf(folder.filePath(QStringLiteral("b/c/deep.jpg"))));
}

// --- what cannot be made -------------------------------------------------------

// A file the run skips or fails at shows, in its pane, what the run says
// of it, and one it makes from a damaged file says so below the output; the
// next picture is shown as ever.
TEST_F(Preview, FileThatCannotBeDecodedShowsTheRunsErrorNotACrash) {
  QDir folder(temp_.filePath(QStringLiteral("broken")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/png/cut-short.png"),
                          folder.filePath(QStringLiteral("cut.png"))));
  QFile empty(folder.filePath(QStringLiteral("empty.jpg")));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile noJpeg(folder.filePath(QStringLiteral("text.jpg")));
  ASSERT_TRUE(noJpeg.open(QIODevice::WriteOnly));
  noJpeg.write("this is no picture at all\n");
  noJpeg.close();
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA_DIR "/png/corrupt-data.png"),
                          folder.filePath(QStringLiteral("damaged.png"))));
  WriteDetailedJpeg(folder.filePath(QStringLiteral("good.jpg")), 64, 48);
  TPreviewDialog& preview = OpenOn(folder.path());

  struct TShownMessages {
    QString name, original, output;
  };
  std::vector<TShownMessages> messages;
  QString damagedNote;
  for (const char* name : {"cut.png", "empty.jpg", "text.jpg", "damaged.png", "good.jpg"}) {
    ASSERT_TRUE(preview.ChoosePicture(folder.filePath(QLatin1String(name))));
    ASSERT_TRUE(Settled(preview));
    if (QLatin1String(name) == QLatin1String("damaged.png")) {
      // Made, as the run makes it, and said to be damaged.
      EXPECT_FALSE(preview.outputView->Picture().Empty());
      damagedNote = preview.noteLabel->isVisibleTo(&preview) ? preview.noteLabel->text() : QString();
      continue;
    }
    messages.push_back({QLatin1String(name), preview.originalView->Message(), preview.outputView->Message()});
    if (QLatin1String(name) == QLatin1String("empty.jpg")) {
      EXPECT_EQ(preview.originalLabel->text(), QStringLiteral("Original: 0 bytes"));
      EXPECT_EQ(preview.outputLabel->text(), QStringLiteral("Output: none"));
    }
  }
  EXPECT_FALSE(preview.originalView->Picture().Empty()) << "a good picture after the broken ones is shown";
  EXPECT_FALSE(preview.outputView->Picture().Empty());

  // What the run says of each, in its report.
  ASSERT_TRUE(ConvertToTheEnd(*form_));
  const QStringList details = form_->reportForm->detailsText->toPlainText().split(QLatin1Char('\n'));
  const auto reportOf = [&](const QString& name) {
    for (const QString& line : details) {
      if (line.trimmed().startsWith(name + QStringLiteral(": "))) return line.trimmed().mid(name.size() + 2);
    }
    return QString();
  };
  const QString said[] = {QStringLiteral("The run cannot convert this file: "),
                          QStringLiteral("The run cannot convert this file: "),
                          QStringLiteral("The run skips this file: "), QString()};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const TShownMessages& shown = messages[i];
    SCOPED_TRACE(shown.name.toStdString());
    if (said[i].isEmpty()) {
      EXPECT_EQ(shown.original, QString());
      EXPECT_EQ(shown.output, QString());
      continue;
    }
    const QString reason = reportOf(shown.name);
    ASSERT_FALSE(reason.isEmpty()) << form_->reportForm->Text();
    EXPECT_EQ(shown.output, said[i] + reason);
    EXPECT_EQ(shown.original, QStringLiteral("The original cannot be shown: ") + reason);
  }
  ASSERT_FALSE(reportOf(QStringLiteral("damaged.png")).isEmpty()) << form_->reportForm->Text();
  EXPECT_EQ(damagedNote, QStringLiteral("Made from a damaged file: ") + reportOf(QStringLiteral("damaged.png")) +
                             QLatin1Char('.'));
}

}  // namespace
}  // namespace quorvel::ui

// Takes the screenshots of the program's windows as a new user sees them
// (no stored settings), for the README and the software centre:
// main-window.png, progress-window.png, options-dialog.png,
// report-window.png and preview-window.png (a drawn picture at quality 40
// and 50 %) in OUT-FOLDER. Run through scripts/screenshots.sh,
// which builds it and picks the platform: on Qt's offscreen platform each
// window draws itself, without a frame; on an X server (xcb) the picture is
// what the server shows of the window, its frame included, at whatever
// scale QT_SCALE_FACTOR sets. With a SUFFIX, the windows that fit
// themselves to the screen (main window, Options, report, preview; not the
// progress window, whose size is fixed) as main-window-SUFFIX.png and so
// on.
//   take_screenshots OUT-FOLDER [SUFFIX]

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdio>

#include "ui/application.h"
#include "ui/main_form.h"
#include "ui/options_dialog.h"
#include "ui/preview_dialog.h"
#include "ui/progress_form.h"

namespace {

// What a run over a holiday's photos might record: a few of each kind of
// trouble, so that the screenshot shows every part of the report.
quorvel::TRunRecord SampleRecord() {
  const std::string folder = "/home/anna/Pictures/holiday";
  quorvel::TRunRecord record;
  record.folder = folder;
  record.outputFolder = folder + "/downsampeled/";
  record.confirmed = true;
  record.total = 2894;
  record.converted = 2891;
  record.elapsed = std::chrono::seconds(125);
  record.failed = {{0, folder + "/2023-08-14/IMG_4711.JPG", "JPEG error #42 (Empty input file)"}};
  record.skipped = {{0, folder + "/scans/cover.bmp", "Bitmap image is not valid"},
                    {0, folder + "/2023-08-15/IMG_4790.JPG",
                     "JPEG error #53 (Not a JPEG file: starts with 0x00 0x00)"}};
  record.replaced = {{0, folder + "/2023-08-16/IMG_0001.JPG", folder + "/2023-08-12/IMG_0001.JPG"}};
  return record;
}

// A holiday picture drawn with fine detail (the fence, the text), where
// the encoding's work shows, saved as a JPEG file at path.
bool DrawHolidayPicture(const QString& path) {
  QImage picture(1600, 1000, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 700);
  sky.setColorAt(0, QColor(70, 130, 210));
  sky.setColorAt(1, QColor(225, 238, 250));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(250, 205, 60));
  painter.drawEllipse(QPointF(1220, 230), 110, 110);
  const auto hill = [&](const QColor& colour, double top, double phase) {
    QPainterPath path(QPointF(0, 1000));
    for (int x = 0; x <= 1600; x += 20) path.lineTo(x, top + 60 * std::sin(x / 260.0 + phase));
    path.lineTo(1600, 1000);
    painter.setBrush(colour);
    painter.drawPath(path);
  };
  hill(QColor(90, 150, 80), 600, 0.0);
  hill(QColor(50, 110, 55), 760, 2.0);
  painter.setPen(QPen(QColor(110, 75, 40), 3));
  for (int x = 40; x < 1600; x += 24) painter.drawLine(x, 880, x, 960);
  painter.drawLine(0, 900, 1600, 900);
  painter.drawLine(0, 940, 1600, 940);
  painter.setPen(Qt::white);
  painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold));
  painter.drawText(QRect(80, 80, 900, 120), Qt::AlignLeft, QStringLiteral("Summer 2023"));
  painter.end();
  return picture.save(path, "JPG", 95);
}

// Saves window into out as name; true when done.
bool Save(QWidget& window, const QDir& out, const QString& name) {
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return window.grab().save(out.filePath(name));
  // Until the window manager has framed the window and it has drawn itself.
  QTest::qWait(500);
  const QRect frame = window.frameGeometry();
  return window.screen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .save(out.filePath(name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: take_screenshots OUT-FOLDER [SUFFIX]\n");
    return 2;
  }
  const QString suffix = argc == 3 ? QLatin1Char('-') + QString::fromLocal8Bit(argv[2]) : QString();
  // Nothing here may touch the real user's folders or settings.
  QStandardPaths::setTestModeEnabled(true);
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  quorvel::ui::TQuorvelApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir temp;
  QSettings settings(temp.filePath(QStringLiteral("quorvel.ini")), QSettings::IniFormat);
  quorvel::ui::TProgressForm progress;
  quorvel::ui::TQuorvelMainForm form(progress, settings);
  form.show();
  // As a user types the folder's path; not the machine's own folders.
  form.folderPathField->setText(QString::fromStdString(SampleRecord().folder));
  QStringList names;
  const auto name = [&](const char* window) {
    names << QLatin1String(window) + suffix + QStringLiteral(".png");
    return names.back();
  };
  bool saved = Save(form, out, name("main-window"));
  if (suffix.isEmpty()) {
    form.Host().Report(quorvel::TShowProgress{3});
    form.Host().Report(quorvel::TReportFile{1, "IMG_0815.JPG"});
    saved = saved && Save(progress, out, name("progress-window"));
    form.Host().Report(quorvel::THideProgress{});
  }
  form.OptionsButtonClick();
  auto* options = form.findChild<quorvel::ui::TOptionsDialog*>();
  saved = saved && options != nullptr && Save(*options, out, name("options-dialog"));
  if (options != nullptr) options->reject();
  form.reportForm->ShowReport(SampleRecord());
  saved = saved && Save(*form.reportForm, out, name("report-window"));
  form.reportForm->close();
  const QDir holiday(temp.filePath(QStringLiteral("holiday")));
  saved = saved && holiday.mkpath(QStringLiteral(".")) &&
          DrawHolidayPicture(holiday.filePath(QStringLiteral("beach.jpg"))) &&
          form.folderTree->SelectFolder(holiday.path());
  form.qualitySlider->setValue(40);
  form.sizeSlider->setValue(50);
  form.PreviewButtonClick();
  saved = saved && QTest::qWaitFor([&form] { return !form.previewDialog->Busy(); }, 60000);
  // At 200 % on the lettering, where the encoding's loss shows beside the
  // original.
  if (saved) {
    quorvel::ui::TPreviewDialog& preview = *form.previewDialog;
    preview.zoomList->setCurrentIndex(preview.zoomList->findData(2.0));
    preview.Zoom().SetCentre(QPointF(0.17, 0.13));
  }
  saved = saved && Save(*form.previewDialog, out, name("preview-window"));
  if (!saved) {
    std::fprintf(stderr, "take_screenshots: cannot save the screenshots in %s\n", argv[1]);
    return 1;
  }
  for (const QString& file : names) std::printf("%s\n", qPrintable(out.filePath(file)));
  return 0;
}

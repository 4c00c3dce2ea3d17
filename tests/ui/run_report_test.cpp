/*
 * Checks the text that reports a conversion run, and the window that shows it. Small builders make
 * a report or change a copy of one, so that a table row can nest them to describe an outcome
 * beside the exact summary and details expected; one parameterized test compares both. The last
 * test shows two reports in turn in the same form and follows them to its widgets, the opened URL
 * and the clipboard, so it also catches state left over from the first.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include <chrono>

#include "ui/report_form.h"
#include "ui/run_report.h"
#include "ui_fixture.h"
#include "url_recorder.h"

namespace quorvel::ui {
namespace {

using std::chrono::milliseconds;

// Rows fill these fields by position, so their order must match kReportCases. The name also ends
// up in the test's name, which googletest requires to be unique and made of letters, digits and
// underscores.
struct ReportCase {
  const char* name;
  TRunReport report;
  const char* summary;
  const char* details;
};

TRunReport Report(int total, int done, milliseconds elapsed) {
  TRunReport report;
  report.folder = "/p";
  report.outputFolder = "/p/downsampeled/";
  report.total = total;
  report.done = done;
  // The rows pin the rounding to tenths: 3240 ms reads 3.2 s and 59940 ms reads 59.9 s, but 59960
  // ms would round to 60.0 and is expected as 1 min 0 s.
  report.elapsed = elapsed;
  return report;
}

// Failed and skipped files count as done but not as converted: with done at 5, 5 - 1 - 2 leaves
// the 2 converted that the rows expect, stopped or not. The replaced output is mentioned without
// being subtracted.
TRunReport WithTrouble(TRunReport report) {
  report.failed = {"s/empty.jpg: JPEG-Fehler #42"};
  report.skipped = {"b.jpg: JPEG-Fehler #53", "c.bmp: Bitmap ist ungültig"};
  report.replaced = {"same.jpg by s/same.jpg"};
  return report;
}

// Neither list lowers the converted count, so 4 done still reads as all 4. The summary adds up the
// files, 2 + 1 = 3, while the heading in the details counts the formats, 2.
TRunReport WithOthers(TRunReport report) {
  report.warnings = {"IMG_1.JPG: its Exif data cannot be read"};
  report.notRead = {{".CR2", 2}, {".gif", 1}};
  return report;
}

TRunReport Stopped(TRunReport report) {
  report.stopped = true;
  return report;
}

// Pictures were found but none was done; the failure text must take the place of the usual counts
// and time.
TRunReport FolderFailed() {
  TRunReport report = Report(3, 0, milliseconds(0));
  report.outputFolderFailure = "Not a directory";
  return report;
}

const ReportCase kReportCases[] = {
    {"AllWell", Report(24, 24, milliseconds(3240)),
     "All 24 pictures were converted into /p/downsampeled/ in 3.2 s.", ""},
    {"OnePicture", Report(1, 1, milliseconds(400)), "The picture was converted into /p/downsampeled/ in 0.4 s.", ""},
    {"Trouble", WithTrouble(Report(5, 5, milliseconds(65000))),
     "Converted 2 of 5 pictures into /p/downsampeled/ in 1 min 5 s. 1 picture failed. 2 files could not be read. "
     "1 output was replaced by a later picture of the same name.",
     "Failed (1):\n  s/empty.jpg: JPEG-Fehler #42\n"
     "Could not be read, skipped (2):\n  b.jpg: JPEG-Fehler #53\n  c.bmp: Bitmap ist ungültig\n"
     "Replaced by a later picture of the same name (1):\n  same.jpg by s/same.jpg\n"},
    {"Stopped", Stopped(Report(3000, 12, milliseconds(59960))),
     "Stopped after 12 of 3000 pictures: 12 pictures converted into /p/downsampeled/ in 1 min 0 s.", ""},
    {"StoppedWithTrouble", Stopped(WithTrouble(Report(3000, 5, milliseconds(59940)))),
     "Stopped after 5 of 3000 pictures: 2 pictures converted into /p/downsampeled/ in 59.9 s. 1 picture failed. "
     "2 files could not be read. 1 output was replaced by a later picture of the same name.",
     "Failed (1):\n  s/empty.jpg: JPEG-Fehler #42\n"
     "Could not be read, skipped (2):\n  b.jpg: JPEG-Fehler #53\n  c.bmp: Bitmap ist ungültig\n"
     "Replaced by a later picture of the same name (1):\n  same.jpg by s/same.jpg\n"},
    {"StoppedBeforeTheFirst", Stopped(Report(5, 0, milliseconds(10))),
     "Stopped after 0 of 5 pictures: 0 pictures converted into /p/downsampeled/ in 0.0 s.", ""},
    {"NoPictures", Report(0, 0, milliseconds(0)), "No pictures were found in /p.", ""},
    {"LostMetadataAndFormatsNotRead", WithOthers(Report(4, 4, milliseconds(1000))),
     "All 4 pictures were converted into /p/downsampeled/ in 1.0 s. 1 picture lost metadata on the way. "
     "3 files of formats this program does not read were left as they are.",
     "Converted without their metadata (1):\n  IMG_1.JPG: its Exif data cannot be read\n"
     "Formats not read, left as they are (2):\n  2 files .CR2\n  1 file .gif\n"},
    {"OnlyFormatsNotRead", WithOthers(Report(0, 0, milliseconds(0))),
     "No pictures were found in /p. 3 files of formats this program does not read were left as they are.",
     "Converted without their metadata (1):\n  IMG_1.JPG: its Exif data cannot be read\n"
     "Formats not read, left as they are (2):\n  2 files .CR2\n  1 file .gif\n"},
    {"OutputFolderFailed", FolderFailed(),
     "The output folder /p/downsampeled/ could not be created (Not a directory); nothing was converted.", ""},
};

// Must stay in the namespace of ReportCase, where googletest finds it by argument-dependent
// lookup; failures then show the row's name instead of raw bytes.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class RunReport : public testing::TestWithParam<ReportCase> {};

TEST_P(RunReport, SaysWhatHappened) {
  EXPECT_EQ(ReportSummary(GetParam().report), GetParam().summary);
  EXPECT_EQ(ReportDetails(GetParam().report), GetParam().details);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunReport, testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report's window: the output folder one click away in the file
// manager, the whole text copied as it is shown.
TEST(ReportForm, OpensTheOutputFolderAndCopiesTheReport) {
  TReportForm form;
  TRunReport report = WithTrouble(Report(5, 5, milliseconds(1000)));
  report.folder = "/photos/holiday";
  report.outputFolder = "/photos/holiday/downsampeled/";
  form.ShowReport(report);
  ASSERT_TRUE(form.isVisible());
  EXPECT_TRUE(form.detailsText->isVisible());

  {
    // Receives file URLs only while it lives, so the click has to happen inside this block.
    UrlRecorder recorder;
    QTest::mouseClick(form.openFolderButton, Qt::LeftButton);
    EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("file:///photos/holiday/downsampeled/"))});
  }

  QTest::mouseClick(form.copyButton, Qt::LeftButton);
  // The summary, a blank line, then the details; without details only the summary and one line
  // break remain, as the last check shows.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("Converted 2 of 5 pictures into /photos/holiday/downsampeled/ in 1.0 s. 1 picture failed. "
                           "2 files could not be read. 1 output was replaced by a later picture of the same "
                           "name.\n\n"
                           "Failed (1):\n  s/empty.jpg: JPEG-Fehler #42\n"
                           "Could not be read, skipped (2):\n  b.jpg: JPEG-Fehler #53\n  c.bmp: Bitmap ist "
                           "ungültig\n"
                           "Replaced by a later picture of the same name (1):\n  same.jpg by s/same.jpg\n"));

  // Where no folder was made there is nothing to open, and nothing to list.
  form.ShowReport(Report(0, 0, milliseconds(0)));
  // This report still carries an output folder path, so a non-empty path alone must not enable the
  // button.
  EXPECT_FALSE(form.openFolderButton->isEnabled());
  EXPECT_FALSE(form.detailsText->isVisible());
  QTest::mouseClick(form.copyButton, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("No pictures were found in /p.\n"));
}

}  // namespace
}  // namespace quorvel::ui

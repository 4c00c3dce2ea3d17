#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include <chrono>
#include <string>

#include "core/paths.h"
#include "ui/report_form.h"
#include "ui_fixture.h"
#include "url_recorder.h"

namespace quorvel::ui {
namespace {

// The report's window: the summary above the sections, each a heading and
// its files, the output folder one click away in the file manager, the
// whole text copied as it is shown.
TEST(ReportForm, ShowsTheSectionsOpensTheOutputFolderAndCopiesTheReport) {
  TReportForm form;
  TRunRecord record;
  record.folder = "/photos/holiday";
  record.outputFolder = "/photos/holiday/downsampeled/";
  record.confirmed = true;
  record.total = 5;
  record.converted = 2;
  record.elapsed = std::chrono::milliseconds(1000);
  // The files as the walk names them: the folder, the platform's separator,
  // then the path below it.
  const auto in = [&record](const std::string& relative) { return record.folder + kPathSeparator + relative; };
  record.failed = {{4, in("s/empty.jpg"), "JPEG-Fehler #42"}};
  record.skipped = {{1, in("b.jpg"), "JPEG-Fehler #53"}, {2, in("c.bmp"), "Bitmap ist ungültig"}};
  record.overSizeLimit = {{0, in("a.jpg"), 2048}};
  form.ShowReport(record);
  ASSERT_TRUE(form.isVisible());
  EXPECT_TRUE(form.detailsText->isVisible());

  {
    UrlRecorder recorder;
    QTest::mouseClick(form.openFolderButton, Qt::LeftButton);
    EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("file:///photos/holiday/downsampeled/"))});
  }

  QTest::mouseClick(form.copyButton, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("Converted 2 of 5 pictures into /photos/holiday/downsampeled/ in 1.0 s. 1 picture failed. "
                           "2 files could not be read. 1 output is over the file-size limit even at quality 1.\n\n"
                           "1 file failed:\n  s/empty.jpg: JPEG-Fehler #42\n"
                           "2 files could not be read and were skipped:\n  b.jpg: JPEG-Fehler #53\n  c.bmp: Bitmap ist "
                           "ungültig\n"
                           "1 output is over the file-size limit even at quality 1:\n  a.jpg: 2048 bytes\n"));

  // Where no folder was made there is nothing to open, and nothing to list.
  TRunRecord none;
  none.folder = "/p";
  none.confirmed = true;
  form.ShowReport(none);
  EXPECT_FALSE(form.openFolderButton->isEnabled());
  EXPECT_FALSE(form.detailsText->isVisible());
  QTest::mouseClick(form.copyButton, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("No pictures were found in /p.\n"));
}

}  // namespace
}  // namespace quorvel::ui

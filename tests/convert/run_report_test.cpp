/*
 * Checks the sentences a finished run is summed up in. Record builds a plain run, and the helpers
 * after it each take a record by value, add one kind of trouble and return it, so a case can nest
 * them. ReportOf turns the record into a summary line and a list of sections, and both are
 * compared word for word with the table. A last test calls NotReadSection directly for the files
 * left alone.
 */
#include "convert/run_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/paths.h"

namespace quorvel {

// Found by the name lookup of GoogleTest's printer, beside the type.
void PrintTo(const TReportSection& s, std::ostream* out) {
  *out << (s.failure ? "failure " : "warning ") << '"' << s.heading << '"';
  for (const std::string& line : s.lines) *out << " | " << line;
}

namespace {

using std::chrono::milliseconds;
using Sections = std::vector<TReportSection>;

// A file below the record's folder "/p" as the walk names it: the folder,
// the platform's separator, then relative (on Windows "/p\\s/empty.jpg").
std::string In(const std::string& relative) { return "/p" + std::string(1, kPathSeparator) + relative; }

// A confirmed run with no trouble. Total and converted are given apart, and the helpers below do
// not adjust them, so each case has to pick counts that match the troubles it adds.
TRunRecord Record(int total, int converted, milliseconds elapsed) {
  TRunRecord record;
  record.folder = "/p";
  record.outputFolder = "/p/downsampeled/";
  record.confirmed = true;
  record.total = total;
  record.converted = converted;
  record.elapsed = elapsed;
  return record;
}

// Adds one failed picture, two skipped ones and one overwritten output. With Record(5, 2, ...) the
// counts add up: 2 converted + 1 failed + 2 skipped = 5. The overwritten output belongs to one of
// the 2 converted pictures, which is why the summary says that 1 file remains.
TRunRecord WithTrouble(TRunRecord record) {
  record.failed = {{4, In("s/empty.jpg"), "JPEG-Fehler #42"}};
  record.skipped = {{1, In("b.jpg"), "JPEG-Fehler #53"}, {2, In("c.bmp"), "Bitmap ist ungültig"}};
  record.replaced = {{3, In("s/same.jpg"), In("same.jpg")}};
  return record;
}
// The sections in the order the report gives them. Only the failed one carries the failure flag;
// the others are warnings. Paths are shown as seen from the record's folder, without "/p".
const Sections kTroubleSections = {
    {"1 file failed", {"s/empty.jpg: JPEG-Fehler #42"}, true},
    {"2 files could not be read and were skipped", {"b.jpg: JPEG-Fehler #53", "c.bmp: Bitmap ist ungültig"}, false},
    {"1 output was replaced by a later picture of the same name (keeping the sub-folders keeps them all)",
     {"same.jpg by s/same.jpg"},
     false},
};

// Each notRead entry holds an extension, the number of files with it and the paths to name. These
// files are not part of the record's total, so they can appear in a run of 0 pictures.
TRunRecord WithOthers(TRunRecord record) {
  record.lostMetadata = {{0, In("IMG_1.JPG"), "its Exif data cannot be read"}};
  record.overSizeLimit = {{2, In("s/noise.jpg"), 123456}};
  record.notRead = {{".CR2", 2, {In("a.CR2"), In("s/b.cr2")}}, {".gif", 1, {In("x.gif")}}};
  return record;
}
// The heading adds up the counts of all extensions, 2 + 1 = 3, while each extension gets a line of
// its own.
const Sections kOtherSections = {
    {"1 output is over the file-size limit even at quality 1", {"s/noise.jpg: 123456 bytes"}, false},
    {"1 picture lost metadata on the way", {"IMG_1.JPG: its Exif data cannot be read"}, false},
    {"3 files of formats this program does not read were left as they are", {"2 .CR2 files: a.CR2, s/b.cr2", "1 .gif file: x.gif"},
     false},
};

// Converted, but from damaged files: never counted as clean.
TRunRecord WithDamage(TRunRecord record, int pictures) {
  record.damaged = {{1, In("s/cut.jpg"), "JPEG file: Premature end of JPEG file"}};
  // Any count above 1 gives exactly two damaged pictures, which is enough to reach the plural
  // wording.
  if (pictures > 1) record.damaged.push_back({3, In("half.png"), "PNG file: the file ends before its end chunk (IEND)"});
  return record;
}

// The picture that met the full disk gets no section; it is named in the summary, together with
// the system's message.
TRunRecord DiskFull(TRunRecord record) {
  record.outputFull = {2, In("s/big.jpg"), "Stream-Schreibfehler (No space left on device)"};
  return record;
}

// The number after "Stopped after" takes in failed and skipped pictures too: 2 converted + 1
// failed + 2 skipped gives "after 5 of 3000".
TRunRecord Stopped(TRunRecord record) {
  record.stopped = true;
  return record;
}

// The total is 0 here as well, so this case also shows that the folder's failure is reported
// instead of "No pictures were found".
TRunRecord FolderFailed() {
  TRunRecord record = Record(0, 0, milliseconds(0));
  record.outputFolderFailure = "Not a directory";
  return record;
}

// One run and the complete report expected of it; name also becomes the test's name.
struct ReportCase {
  const char* name;
  TRunRecord record;
  const char* summary;
  Sections sections;
};
// The section lists above must stay defined before this table, since it copies them while the
// file's globals are initialised in order. The times pin the rounding: 3240 ms gives 3.2 s, 59940
// ms gives 59.9 s, but 59960 ms would round to 60.0 s and so reads 1 min 0 s. From a minute on,
// whole seconds are shown. A damaged picture keeps a run from being "All" converted, even at 1 of
// 1, and its section stands between the failed and the skipped ones.
const ReportCase kReportCases[] = {
    {"AllWell", Record(24, 24, milliseconds(3240)),
     "All 24 pictures were converted into /p/downsampeled/ in 3.2 s.", {}},
    {"OnePicture", Record(1, 1, milliseconds(400)), "The picture was converted into /p/downsampeled/ in 0.4 s.", {}},
    {"Trouble", WithTrouble(Record(5, 2, milliseconds(65000))),
     "Converted 2 of 5 pictures into /p/downsampeled/ in 1 min 5 s. 1 picture failed. 2 files could not be read. "
     "1 output was replaced by a later picture of the same name, so 1 file remains.",
     kTroubleSections},
    {"Stopped", Stopped(Record(3000, 12, milliseconds(59960))),
     "Stopped after 12 of 3000 pictures: 12 pictures converted into /p/downsampeled/ in 1 min 0 s.", {}},
    {"StoppedWithTrouble", Stopped(WithTrouble(Record(3000, 2, milliseconds(59940)))),
     "Stopped after 5 of 3000 pictures: 2 pictures converted into /p/downsampeled/ in 59.9 s. 1 picture failed. "
     "2 files could not be read. 1 output was replaced by a later picture of the same name, so 1 file remains.",
     kTroubleSections},
    {"StoppedBeforeTheFirst", Stopped(Record(5, 0, milliseconds(10))),
     "Stopped after 0 of 5 pictures: 0 pictures converted into /p/downsampeled/ in 0.0 s.", {}},
    {"NoPictures", Record(0, 0, milliseconds(0)), "No pictures were found in /p.", {}},
    {"OverTheLimitLostMetadataAndFormatsNotRead", WithOthers(Record(4, 4, milliseconds(1000))),
     "All 4 pictures were converted into /p/downsampeled/ in 1.0 s. 1 output is over the file-size limit even at "
     "quality 1. 1 picture lost metadata on the way. 3 files of formats this program does not read were left as "
     "they are.",
     kOtherSections},
    {"OnlyFormatsNotRead", WithOthers(Record(0, 0, milliseconds(0))),
     "No pictures were found in /p. 3 files of formats this program does not read were left as they are.",
     kOtherSections},
    {"OneDamaged", WithDamage(Record(1, 1, milliseconds(400)), 1),
     "Converted 1 of 1 picture into /p/downsampeled/ in 0.4 s. 1 picture was made from a damaged file.",
     {{"1 picture was made from a damaged file", {"s/cut.jpg: JPEG file: Premature end of JPEG file"}, false}}},
    {"DamagedBesideTrouble", WithDamage(WithTrouble(Record(5, 2, milliseconds(1000))), 2),
     "Converted 2 of 5 pictures into /p/downsampeled/ in 1.0 s. 1 picture failed. 2 pictures were made from "
     "damaged files. 2 files could not be read. 1 output was replaced by a later picture of the same name, so 1 "
     "file remains.",
     {kTroubleSections[0],
      {"2 pictures were made from damaged files",
       {"s/cut.jpg: JPEG file: Premature end of JPEG file", "half.png: PNG file: the file ends before its end chunk (IEND)"},
       false},
      kTroubleSections[1], kTroubleSections[2]}},
    {"DiskFull", DiskFull(WithDamage(Record(30, 2, milliseconds(2000)), 1)),
     "The disk of the output folder is full (Stream-Schreibfehler (No space left on device)): stopped at s/big.jpg "
     "after 2 of 30 pictures, 2 pictures converted into /p/downsampeled/ in 2.0 s. 1 picture was made from a damaged "
     "file.",
     {{"1 picture was made from a damaged file", {"s/cut.jpg: JPEG file: Premature end of JPEG file"}, false}}},
    {"OutputFolderFailed", FolderFailed(),
     "The output folder /p/downsampeled/ could not be created (Not a directory); nothing was converted.", {}},
};

// Makes GoogleTest show the case's name instead of the raw bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class RunReport : public testing::TestWithParam<ReportCase> {};

TEST_P(RunReport, SaysWhatHappened) {
  const TRunReport report = ReportOf(GetParam().record);
  EXPECT_EQ(report.summary, GetParam().summary);
  EXPECT_EQ(report.sections, GetParam().sections);
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Runs, RunReport, testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files not read are named, the first few of each extension as seen from
// the folder, and the rest counted.
TEST(RunReport, FilesOfFormatsNotReadAreNamedAndTheRestCounted) {
  // A single file switches the heading to the singular "was left as it is".
  const TReportSection one = NotReadSection("/p", {{".HEIC", 1, {In("s/x.HEIC")}}});
  EXPECT_EQ(one.heading, "1 file of formats this program does not read was left as it is");
  EXPECT_EQ(one.lines, std::vector<std::string>{"1 .HEIC file: s/x.HEIC"});
  // The rest is the count less the paths given: 5 - 3 leaves "and 2 more" for .CR2, while 2 - 2
  // leaves nothing to add for .gif. The heading still counts all 5 + 2 = 7.
  const TReportSection many =
      NotReadSection("/p", {{".CR2", 5, {In("a.CR2"), In("s/b.CR2"), In("c.CR2")}}, {".gif", 2, {In("x.gif"), In("y.gif")}}});
  EXPECT_EQ(many.heading, "7 files of formats this program does not read were left as they are");
  EXPECT_EQ(many.lines,
            (std::vector<std::string>{"5 .CR2 files: a.CR2, s/b.CR2, c.CR2 and 2 more", "2 .gif files: x.gif, y.gif"}));
}

}  // namespace
}  // namespace quorvel

#pragma once
// A run's record in words: the one text both programs give of a run. Each
// program only lays it out (the terminal prints the summary, then each
// section as a heading and indented lines; the window shows the summary
// above the sections).

#include <chrono>
#include <string>
#include <vector>

#include "convert/run_record.h"

namespace quorvel {

// One kind of trouble, with every file it concerns.
struct TReportSection {
  std::string heading;             // "2 files failed": counted, without a colon
  std::vector<std::string> lines;  // "s/empty.jpg: JPEG-Fehler #42": paths as seen from the folder
  bool failure = false;            // files that failed, rather than a warning
  friend bool operator==(const TReportSection&, const TReportSection&) = default;
};

struct TRunReport {
  // One or a few sentences: "All 24 pictures were converted into
  // PHOTOS/downsampeled/ in 3.2 s.", "Stopped after 12 of 3000 pictures:
  // ...", with a sentence for each kind of trouble.
  std::string summary;
  // Failures first, then the warnings (pictures made from damaged files
  // first), the formats not read last; a kind without files has none.
  std::vector<TReportSection> sections;
};

// The report of a confirmed run.
TRunReport ReportOf(const TRunRecord& record);

// The files of formats not read: "3 files of formats this program does not
// read were left as they are", each extension a line that names its first
// files as seen from folder and counts the rest ("1 .gif file: anim.gif",
// "5 .CR2 files: a.CR2, b.CR2, c.CR2 and 2 more").
TReportSection NotReadSection(const std::string& folder, const std::vector<TExtensionCount>& counts);

// "0.4 s", "59.9 s", "1 min 5 s": tenths of a second below a minute, whole
// seconds from a minute on.
std::string DurationText(std::chrono::steady_clock::duration elapsed);

}  // namespace quorvel

#pragma once
// What became of one run of the window, gathered from the run's host calls
// on the window's thread, and the report's text.

#include <chrono>
#include <string>
#include <vector>

#include "convert/conversion.h"

namespace quorvel::ui {

struct TRunReport {
  std::string folder;      // the folder converted, as the run read it
  std::string outputFolder;  // where the outputs go, with a trailing separator
  int total = 0;           // the pictures the run set out to convert; 0: none found
  int done = 0;            // of them, those whose turn is over
  bool stopped = false;    // Cancel ended the run after done pictures
  // Why the output folder could be neither made nor found; empty: it was there.
  std::string outputFolderFailure;
  // Paths as seen from the folder ("s/x.jpg").
  std::vector<std::string> failed;    // "path: message"
  std::vector<std::string> skipped;   // "path: reason"
  std::vector<std::string> replaced;  // "earlier path by later path"
  std::vector<std::string> warnings;  // "path: why its output lacks its metadata"
  // Files of formats the program does not read, by extension.
  std::vector<TExtensionCount> notRead;
  std::chrono::steady_clock::duration elapsed{};  // from the progress shown to its end

  // The pictures whose output was written.
  int Converted() const;
};

// The report in one or a few sentences: "All 24 pictures were converted into
// PHOTOS/downsampeled/ in 3.2 s.", "Stopped after 12 of 3000 pictures: ...",
// with a sentence for each kind of trouble.
std::string ReportSummary(const TRunReport& report);

// The failed, skipped and replaced pictures, the outputs that lost their
// metadata and the files of formats not read, one a line, each kind under
// its heading; empty when there are none.
std::string ReportDetails(const TRunReport& report);

// "3.2 s", "1 min 5 s".
std::string DurationText(std::chrono::steady_clock::duration elapsed);

}  // namespace quorvel::ui

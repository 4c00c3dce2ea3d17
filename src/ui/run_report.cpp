/*
 * Puts the record of a run into words: a summary of a few sentences and a list of the files behind
 * it. The summary picks one opening by the first case that fits, then adds a sentence for each
 * kind of trouble that occurred. The details use the same lists, and both functions only read the
 * record.
 */
#include "ui/run_report.h"

#include <cmath>
#include <cstdio>

#include "convert/conversion.h"

namespace quorvel::ui {
namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// An empty list adds not even a heading, which is how ReportDetails comes to return an empty text
// when there is nothing to tell.
void AddSection(std::string& text, const char* heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  text += std::string(heading) + " (" + std::to_string(lines.size()) + "):\n";
  for (const std::string& line : lines) text += "  " + line + "\n";
}

// " 3 files of formats this program does not read were left as they are.",
// or nothing.
std::string NotReadSentence(const TRunReport& report) {
  int files = 0;
  for (const TExtensionCount& count : report.notRead) files += count.count;
  if (files == 0) return {};
  return " " + Counted(static_cast<std::size_t>(files), "file", "files") + " of formats this program does not read " +
         (files == 1 ? "was left as it is." : "were left as they are.");
}

}  // namespace

// done counts failed and skipped pictures too: 12 done with 1 failed and 1 skipped gives 10.
// Replaced outputs were written, so they are not taken off.
int TRunReport::Converted() const { return done - static_cast<int>(failed.size() + skipped.size()); }

std::string DurationText(std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // From 59.95 on, one decimal would round to "60.0 s"; such a time goes on to the minutes form
  // and reads "1 min 0 s".
  if (seconds < 59.95) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  // Rounded before it is split, so that 119.6 s becomes 120 and "2 min 0 s", never "1 min 60 s".
  const long whole = std::lround(seconds);
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

std::string ReportSummary(const TRunReport& report) {
  const std::string& outputFolder = report.outputFolder;
  // Has to come before the test for no pictures, or a run without its output folder could be
  // reported as an empty one.
  if (!report.outputFolderFailure.empty()) {
    return "The output folder " + outputFolder + " could not be created (" + report.outputFolderFailure +
           "); nothing was converted.";
  }
  if (report.total == 0) return "No pictures were found in " + report.folder + "." + NotReadSentence(report);
  const auto total = static_cast<std::size_t>(report.total);
  const auto converted = static_cast<std::size_t>(report.Converted());
  const std::string into = " into " + outputFolder + " in " + DurationText(report.elapsed) + ".";
  std::string text;
  if (report.stopped) {
    text = "Stopped after " + std::to_string(report.done) + " of " + Counted(total, "picture", "pictures") + ": " +
           Counted(converted, "picture", "pictures") + " converted" + into;
  } else if (converted == total && report.replaced.empty()) {
    text = (total == 1 ? std::string("The picture was") : "All " + std::to_string(total) + " pictures were") +
           " converted" + into;
  } else {
    // Also reached when every picture was converted but some outputs were replaced: "Converted 5
    // of 5 pictures" avoids promising five files.
    text = "Converted " + std::to_string(converted) + " of " + Counted(total, "picture", "pictures") + into;
  }
  if (!report.failed.empty()) text += " " + Counted(report.failed.size(), "picture", "pictures") + " failed.";
  if (!report.skipped.empty()) {
    text += " " + Counted(report.skipped.size(), "file", "files") + " could not be read.";
  }
  if (!report.replaced.empty()) {
    text += " " + Counted(report.replaced.size(), "output was", "outputs were") +
            " replaced by a later picture of the same name.";
  }
  if (!report.warnings.empty()) {
    text += " " + Counted(report.warnings.size(), "picture", "pictures") + " lost metadata on the way.";
  }
  return text + NotReadSentence(report);
}

std::string ReportDetails(const TRunReport& report) {
  std::string text;
  AddSection(text, "Failed", report.failed);
  AddSection(text, "Could not be read, skipped", report.skipped);
  AddSection(text, "Replaced by a later picture of the same name", report.replaced);
  AddSection(text, "Converted without their metadata", report.warnings);
  // One line per extension, so the heading counts extensions, not files: 3 files of one and 2 of
  // another give "(2)", while the summary says 5.
  std::vector<std::string> notRead;
  for (const TExtensionCount& count : report.notRead) {
    notRead.push_back(Counted(static_cast<std::size_t>(count.count), "file", "files") + " " + count.extension);
  }
  AddSection(text, "Formats not read, left as they are", notRead);
  return text;
}

}  // namespace quorvel::ui

/*
 * Turns a finished run's record into English text, without changing the record. ReportOf first has
 * SummaryOf choose one main sentence by how the run ended and add a sentence for each kind of
 * trouble, then builds a section for each kind that has files, listing them one by one. Wording
 * shared by the summary and a section comes from common helpers, so that the two agree. The
 * section headings are built without a full stop, which the summary adds where it uses the same
 * words.
 */
#include "convert/run_report.h"

#include <cmath>
#include <cstdio>

#include "core/paths.h"

namespace quorvel {
namespace {

// The singular is for exactly 1, so 0 takes the plural: "0 pictures". Callers put the verb into
// one and many where it must agree with the count too.
std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

int NotReadFiles(const std::vector<TExtensionCount>& counts) {
  int files = 0;
  for (const TExtensionCount& count : counts) files += count.count;
  return files;
}

std::string NotReadHeading(int files) {
  return Counted(static_cast<std::size_t>(files), "file", "files") + " of formats this program does not read " +
         (files == 1 ? "was left as it is" : "were left as they are");
}

// One section for files of a kind, each a line made by line, in the run's
// order; none for no files.
template <typename Note, typename Line>
void AddSection(std::vector<TReportSection>& sections, const std::vector<Note>& notes, std::string heading,
                bool failure, Line line) {
  // Callers build the heading before this test, so one such as "0 files failed" is made and then
  // dropped here.
  if (notes.empty()) return;
  TReportSection section{std::move(heading), {}, failure};
  for (const Note& note : notes) section.lines.push_back(line(note));
  sections.push_back(std::move(section));
}

std::string DamagedHeading(std::size_t count) {
  return Counted(count, "picture was", "pictures were") + " made from " + (count == 1 ? "a damaged file" : "damaged files");
}

std::string SummaryOf(const TRunRecord& record) {
  // Tested before total, which may still be 0 when the folder fails: the summary would otherwise
  // claim that no pictures were found.
  if (!record.outputFolderFailure.empty()) {
    return "The output folder " + record.outputFolder + " could not be created (" + record.outputFolderFailure +
           "); nothing was converted.";
  }
  const int notRead = NotReadFiles(record.notRead);
  const std::string notReadSentence = notRead > 0 ? " " + NotReadHeading(notRead) + "." : "";
  // The sentence on files not read is added here too, so that a folder holding only such files
  // does not look empty.
  if (record.total == 0) return "No pictures were found in " + record.folder + "." + notReadSentence;

  const auto total = static_cast<std::size_t>(record.total);
  const auto converted = static_cast<std::size_t>(record.converted);
  // Begins with a space and ends the sentence, so each branch below puts it straight after its
  // last word.
  const std::string into =
      (record.beside ? " beside their sources, below " + record.folder + "," : " into " + record.outputFolder) +
      " in " + DurationText(record.elapsed) + ".";
  std::string text;
  // A path that is not empty is the mark of a full disk. The picture it names is in none of the
  // counts behind Done: a disk that fills at the 13th of 24 pictures reads "after 12 of 24
  // pictures".
  if (!record.outputFull.path.empty()) {
    text = "The disk of the output folder is full (" + record.outputFull.message + "): stopped at " +
           PathFromFolder(record.folder, record.outputFull.path) + " after " + std::to_string(record.Done()) +
           " of " + Counted(total, "picture", "pictures") + ", " + Counted(converted, "picture", "pictures") +
           " converted" + into;
  } else if (record.stopped) {
    text = "Stopped after " + std::to_string(record.Done()) + " of " + Counted(total, "picture", "pictures") + ": " +
           Counted(converted, "picture", "pictures") + " converted" + into;
  } else if (converted == total && record.replaced.empty() && record.damaged.empty()) {
    // "All" is kept for runs in which no output was replaced or made from a damaged file. Outputs
    // over the size limit or without their metadata still allow it, and get their own sentences
    // below.
    text = (total == 1 ? std::string("The picture was") : "All " + std::to_string(total) + " pictures were") +
           " converted" + into;
  } else {
    text = "Converted " + std::to_string(converted) + " of " + Counted(total, "picture", "pictures") + into;
  }
  if (const std::size_t failed = record.failed.size(); failed > 0) {
    text += " " + Counted(failed, "picture", "pictures") + " failed.";
  }
  if (const std::size_t damaged = record.damaged.size(); damaged > 0) {
    text += " " + DamagedHeading(damaged) + ".";
  }
  if (const std::size_t skipped = record.skipped.size(); skipped > 0) {
    text += " " + Counted(skipped, "file", "files") + " could not be read.";
  }
  // A replaced output was counted in converted when it was written, so what remains is the
  // difference: three sources sharing one name give 3 converted, 2 replaced and 1 file. The
  // subtraction is unsigned and needs replaced to be no larger than converted.
  if (const std::size_t replaced = record.replaced.size(); replaced > 0) {
    text += " " + Counted(replaced, "output was", "outputs were") +
            " replaced by a later picture of the same name, so " +
            Counted(converted - replaced, "file remains", "files remain") + ".";
  }
  if (const std::size_t over = record.overSizeLimit.size(); over > 0) {
    text += " " + Counted(over, "output is", "outputs are") + " over the file-size limit even at quality 1.";
  }
  if (const std::size_t lost = record.lostMetadata.size(); lost > 0) {
    text += " " + Counted(lost, "picture", "pictures") + " lost metadata on the way.";
  }
  return text + notReadSentence;
}

}  // namespace

std::string DurationText(std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // What would show as "60.0 s" is a minute already.
  if (seconds < 59.95) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  // Rounded to whole seconds before the split, so the seconds part never shows 60: 119.6 s becomes
  // 120 and reads "2 min 0 s".
  const long whole = std::lround(seconds);
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

TReportSection NotReadSection(const std::string& folder, const std::vector<TExtensionCount>& counts) {
  TReportSection section{NotReadHeading(NotReadFiles(counts)), {}, false};
  for (const TExtensionCount& count : counts) {
    std::string line = std::to_string(count.count) + " " + count.extension + (count.count == 1 ? " file" : " files");
    for (std::size_t i = 0; i < count.firstPaths.size(); ++i) {
      line += (i == 0 ? ": " : ", ") + PathFromFolder(folder, count.firstPaths[i]);
    }
    // With 5 files and 3 paths the line ends in "and 2 more". Without any paths the count at its
    // start already says everything.
    if (const int rest = count.count - static_cast<int>(count.firstPaths.size()); rest > 0 && !count.firstPaths.empty()) {
      line += " and " + std::to_string(rest) + " more";
    }
    section.lines.push_back(std::move(line));
  }
  return section;
}

TRunReport ReportOf(const TRunRecord& record) {
  TRunReport report{SummaryOf(record), {}};
  std::vector<TReportSection>& sections = report.sections;
  const auto from = [&record](const std::string& path) { return PathFromFolder(record.folder, path); };
  // The order of these calls is the order of the sections in the report, and only this one is
  // marked as a failure. A stop or a full disk gets no section; the summary alone tells of it.
  AddSection(sections, record.failed, Counted(record.failed.size(), "file failed", "files failed"), true,
             [&](const TReportFailure& note) { return from(note.path) + ": " + note.message; });
  AddSection(sections, record.damaged, DamagedHeading(record.damaged.size()), false,
             [&](const TReportDamaged& note) { return from(note.path) + ": " + note.reason; });
  AddSection(sections, record.skipped,
             Counted(record.skipped.size(), "file could not be read and was skipped",
                     "files could not be read and were skipped"),
             false, [&](const TReportSkipped& note) { return from(note.path) + ": " + note.reason; });
  // Each line names the lost output's source first, then the later picture that took its place.
  AddSection(sections, record.replaced,
             Counted(record.replaced.size(), "output was", "outputs were") +
                 " replaced by a later picture of the same name (keeping the sub-folders keeps them all)",
             false, [&](const TReportReplaced& note) { return from(note.earlierPath) + " by " + from(note.path); });
  AddSection(sections, record.overSizeLimit,
             Counted(record.overSizeLimit.size(), "output is", "outputs are") +
                 " over the file-size limit even at quality 1",
             false,
             [&](const TReportOverSizeLimit& note) { return from(note.path) + ": " + std::to_string(note.bytes) + " bytes"; });
  AddSection(sections, record.lostMetadata,
             Counted(record.lostMetadata.size(), "picture lost", "pictures lost") + " metadata on the way", false,
             [&](const TReportMetadataLost& note) { return from(note.path) + ": " + note.reason; });
  // NotReadSection makes a section even from an empty list, with a heading that counts 0 files, so
  // the test has to be here.
  if (!record.notRead.empty()) sections.push_back(NotReadSection(record.folder, record.notRead));
  return report;
}

}  // namespace quorvel

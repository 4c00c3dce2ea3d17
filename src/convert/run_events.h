#pragma once
// What a conversion run tells its host, one type per event and one variant
// that holds any of them: a host takes them all through one call
// (TConversionHost::Report), and the run's record (run_record.h) has a case
// for each, so that an event added here does not compile until the record,
// and with it the report of both programs, takes it.
//
// Paths are full paths, as the walk found them; index is the file's 0-based
// place in the run's list. The names of the first three are the host
// operations the progress has always been driven by.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {

// Files of one extension that the run found and does not read.
struct TExtensionCount {
  std::string extension;  // as the first such file spells it: ".CR2"
  int count = 0;
  // The first few of them (kNotReadNamed at most), in the walk's order.
  std::vector<std::string> firstPaths = {};
  friend bool operator==(const TExtensionCount&, const TExtensionCount&) = default;
};
// How many files of an extension not read are named; the rest are counted.
inline constexpr std::size_t kNotReadNamed = 3;

// The converting begins, with total >= 1 pictures.
struct TShowProgress {
  int total = 0;
};
// The file at index has its turn; fileName has no folder.
struct TReportFile {
  int index = 0;
  std::string fileName;
};
// The converting is over (at its end, at a stop, or at a failure that ends
// it), elapsed after TShowProgress.
struct THideProgress {
  std::chrono::steady_clock::duration elapsed{};
};

// Right after the walk, when it found files of formats the program does not
// read (GIF, camera raw files): how many of each extension.
struct TReportNotRead {
  std::vector<TExtensionCount> counts;
};
// The output folder could neither be created nor found; the run ends
// without converting anything.
struct TReportOutputFolderFailed {
  std::string outputFolder;
  std::string reason;
};
// The file at index could not be loaded and was passed over.
struct TReportSkipped {
  int index = 0;
  std::string path;
  std::string reason;
};
// Converting the file at index failed with message: the run ends here, or
// goes on with the next file when it keeps going.
struct TReportFailure {
  int index = 0;
  std::string path;
  std::string message;
};
// The output of the file at index was written, bytes long, width x height
// pixels, from a source of sourceBytes bytes and sourceWidth x
// sourceHeight pixels as people see it (upright, unless the run keeps the
// stored orientation).
struct TReportWritten {
  int index = 0;
  std::string path;
  std::string outputPath;
  std::uint64_t bytes = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t sourceBytes = 0;
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
};
// The output of the file at index was written at quality 1 and is still
// larger than the run's file-size limit, at bytes. It counts as converted.
struct TReportOverSizeLimit {
  int index = 0;
  std::string path;
  std::uint64_t bytes = 0;
};
// The output of the file at index was written from a picture its reader
// decoded past damage in the file, for the reason given (the first the
// reader met). It counts as converted, not as a clean one.
struct TReportDamaged {
  int index = 0;
  std::string path;
  std::string reason;
};
// The file at index was converted, but its output lacks what the metadata
// policy would have kept, for the reason given.
struct TReportMetadataLost {
  int index = 0;
  std::string path;
  std::string reason;
};
// The output of the file at index replaced the output that the earlier file
// earlierPath wrote in this run (both have the same output name).
struct TReportReplaced {
  int index = 0;
  std::string path;
  std::string earlierPath;
};
// The disk of the output folder has no room left (or the user's quota is
// used up): writing the output of the file at index failed with message,
// and the run ends there, also when it keeps going, since no file after it
// could be written either. Nothing of that output is left; THideProgress
// follows.
struct TReportOutputFull {
  int index = 0;
  std::string path;
  std::string message;
};
// StopRequested ended the run after the first doneCount files of the list;
// no other file was written. THideProgress follows.
struct TReportStopped {
  int doneCount = 0;
};

using TRunEvent = std::variant<TShowProgress, TReportFile, THideProgress, TReportNotRead, TReportOutputFolderFailed,
                               TReportSkipped, TReportFailure, TReportWritten, TReportOverSizeLimit,
                               TReportDamaged, TReportMetadataLost, TReportReplaced, TReportOutputFull,
                               TReportStopped>;

// Lambdas as one visitor: std::visit(TVisitor{[](const TShowProgress&) {...}, ...}, event).
template <typename... Cases>
struct TVisitor : Cases... {
  using Cases::operator()...;
};
template <typename... Cases>
TVisitor(Cases...) -> TVisitor<Cases...>;

}  // namespace quorvel

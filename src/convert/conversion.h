#pragma once
// The conversion run behind the Convert button, and the seam through which
// it talks to whoever started it (the main window, or the terminal).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/picture_formats.h"
#include "convert/conversion_request.h"

namespace quorvel {

// The folder the run writes into, below the folder it converts.
inline constexpr std::string_view kOutputFolderName = "downsampeled";

// Files of one extension that the run found and does not read.
struct TExtensionCount {
  std::string extension;  // as the first such file spells it: ".CR2"
  int count = 0;
  friend bool operator==(const TExtensionCount&, const TExtensionCount&) = default;
};

class TConversionHost {
 public:
  virtual ~TConversionHost() = default;
  // Asks the question; true only for Yes.
  virtual bool AskConfirmation(const std::string& question) = 0;
  // total >= 1.
  virtual void ShowProgress(int total) = 0;
  // index is 0-based; fileName has no folder.
  virtual void ReportFile(int index, const std::string& fileName) = 0;
  virtual void HideProgress() = 0;
  // Asked before each file's turn and, every few tens of milliseconds,
  // while the run waits for a file its workers are making: true ends the
  // run there. The outputs written stay; the file at hand and those made
  // ahead are not written. By default the run is never stopped.
  virtual bool StopRequested() { return false; }

  // What the window keeps to itself and a log wants to know; by default
  // nothing. Paths are full paths.
  // The file at index could not be loaded and was passed over.
  virtual void ReportSkipped(int /*index*/, const std::string& /*path*/,
                             const std::string& /*reason*/) {}
  // Converting this file failed with the message: the run ends here, or
  // goes on with the next file when it keeps going (KeepGoing).
  virtual void ReportFailure(int /*index*/, const std::string& /*path*/,
                             const std::string& /*message*/) {}
  // The output of the file at index replaced the output that the earlier
  // file earlierPath wrote in this run (both have the same file name).
  virtual void ReportReplaced(int /*index*/, const std::string& /*path*/,
                              const std::string& /*earlierPath*/) {}
  // The file at index was converted, but its output lacks what the
  // metadata policy would have kept, for the reason given.
  virtual void ReportWarning(int /*index*/, const std::string& /*path*/, const std::string& /*message*/) {}
  // The output folder could neither be created nor found; the run ends
  // without converting anything.
  virtual void ReportOutputFolderFailed(const std::string& /*outputFolder*/,
                                        const std::string& /*reason*/) {}
  // The output of the file at index was written at quality 1 and is still
  // larger than the run's file-size limit (MaxFileBytes), at
  // bytes. The file counts as converted.
  virtual void ReportOverSizeLimit(int /*index*/, const std::string& /*path*/, std::uint64_t /*bytes*/) {}
  // StopRequested ended the run after the first doneCount files of the
  // list; no other file was written. HideProgress follows.
  virtual void ReportStopped(int /*doneCount*/) {}
  // Right after the walk, when it found files of formats the program does
  // not read (GIF, camera raw files): how many of each extension.
  virtual void ReportNotRead(const std::vector<TExtensionCount>& /*counts*/) {}
};

// "Do you want to convert N pictures?"
std::string ConfirmationText(int pictureCount);

// The folder the run writes into: folder, the separator, "downsampeled" and
// the separator, by plain concatenation.
std::string OutputFolderOf(const std::string& folder);

// What the walk below a folder found.
struct TFoundFiles {
  // The picture files to convert, in the walk's order.
  std::vector<std::string> pictures;
  // Files of formats not read, by extension, the extensions compared with
  // the letters a to z taken without case and listed alphabetically.
  std::vector<TExtensionCount> notRead;
};

// The files RunConversion would find: every file below folder that
// GetFileList finds with the masks of the formats chosen (and of those never
// read), in its order, except those in outputFolder or below it.
TFoundFiles FindPictures(const std::string& folder, const std::string& outputFolder, TFormatSet formats);

// The folder the run of request writes into, ending with the separator:
// request.OutputFolder, or OutputFolderOf(request.Folder).
std::string OutputFolderOf(const TConversionRequest& request);

// Converts every picture below request.Folder into its sub-folder
// "downsampeled" (or request.OutputFolder), under the name OutputNames
// gives it, as request asks. The pictures already
// in that folder are passed over (not counted, not converted). A run whose
// outputs could replace its sources throws EOutputFolderRefused after the
// walk, before it asks: nothing is written. A file that cannot be loaded is
// skipped silently; any later failure ends the run at that file (files
// written before it stay): the progress is hidden, the working objects are
// released and the exception propagates as thrown. With KeepGoing the
// failure is reported and the run goes on. The host's StopRequested ends
// the run between files (ReportStopped). The request is the run's own copy:
// a change to the caller's value during the run does not reach it.
//
// With more than one job, files are read, decoded, shrunk and encoded ahead
// on worker threads, and each file's turn on the calling thread brings the
// host calls of the sequential run in the same order (progress, skipping,
// failure) and then its output is written, so that outputs appear in list
// order, an error at a file writes nothing after it, and the later of two
// same-named files wins: the same bytes as the sequential run. Every host
// call happens on the calling thread; at most 4 x jobs + 1 files are in
// flight at once (see TPipeline).
void RunConversion(TConversionHost& host, TConversionRequest request);

}  // namespace quorvel

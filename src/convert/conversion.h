#pragma once
// The conversion run behind the Convert button, and the seam through which
// it talks to whoever started it (the main window, or the terminal).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_request.h"
#include "convert/file_list.h"
#include "convert/picture_formats.h"
#include "convert/run_events.h"
#include "convert/run_record.h"

namespace quorvel {

// The folder the run writes into, below the folder it converts.
inline constexpr std::string_view kOutputFolderName = "downsampeled";

// The question a run asks before it writes anything.
struct TConfirmation {
  std::string text;  // ConfirmationText of the two counts
  int pictures = 0;  // the pictures found
  // Pictures whose output would replace that of another of the same name
  // in the one output folder, so that so many pictures would be lost; 0
  // with the sub-folders kept, where every output has a place of its own.
  int replacing = 0;
};

// The answers to the question. caYesKeepingTree converts with the
// sub-folders kept, whatever the request said, so that a question with
// pictures replacing others can be answered with every picture kept.
enum TConfirmationAnswer { caNo, caYes, caYesKeepingTree };

// What the run needs of whoever started it, called on the thread that runs
// it. Every call is pure virtual: a host says what it does with each.
class TConversionHost {
 public:
  virtual ~TConversionHost() = default;
  // Asks the question; caNo unless the user said Yes.
  virtual TConfirmationAnswer AskConfirmation(const TConfirmation& question) = 0;
  // Asked before each file's turn and, every few tens of milliseconds,
  // while the run waits for a file its workers are making: true ends the
  // run there. The outputs written stay; the file at hand and those made
  // ahead are not written.
  virtual bool StopRequested() = 0;
  // Every event of the run (run_events.h), in the order it happens. What a
  // host does not show as it happens still reaches the run's record.
  virtual void Report(const TRunEvent& event) = 0;
};

// "Do you want to convert N pictures?", and when replacing is above 0, a
// paragraph saying how many pictures would replace others of the same name
// and be lost.
std::string ConfirmationText(int pictureCount, int replacing = 0);

// The folder the run writes into: folder, the separator, "downsampeled" and
// the separator, by plain concatenation.
std::string OutputFolderOf(const std::string& folder);

// What the walk below a folder found.
struct TFoundFiles {
  // The picture files to convert, in the walk's order.
  std::vector<std::string> pictures;
  // Files of formats not read, by extension, the extensions compared with
  // the letters a to z taken without case and listed alphabetically, each
  // with its first few files.
  std::vector<TExtensionCount> notRead;
  // For listed files: the pictures of the formats chosen beside them that
  // are not listed, whose names the outputs give way to as to a walk's.
  std::vector<std::string> neighbours;
};

// The files RunConversion would find: every file below folder that
// GetFileList finds with the masks of the formats chosen (and of those never
// read), in its order, except those in outputFolder or below it (an empty
// outputFolder leaves none out).
TFoundFiles FindPictures(const std::string& folder, const std::string& outputFolder, TFormatSet formats);

// The files the run of request converts: the walk's (FindPictures), or its
// ListedFiles through the same rules, without the pictures of the output
// folder (none are left out when the outputs go beside their sources).
TFoundFiles FindRunPictures(const TConversionRequest& request);
// The same with the walk through listFolder, which may end it early by
// failing (GetFileList), so that a caller that no longer needs the files
// stops.
TFoundFiles FindRunPictures(const TConversionRequest& request, const TFolderLister& listFolder);

// The folder the run of request writes into, ending with the separator:
// request.OutputFolder, or the folder itself when the outputs go beside
// their sources, or OutputFolderOf(request.Folder).
std::string OutputFolderOf(const TConversionRequest& request);

// Converts every picture below request.Folder into its sub-folder
// "downsampeled" (or request.OutputFolder), under the name OutputNames
// gives it, as request asks, and tells the host and record each event as
// it happens; record starts anew and also gets the folders and the answer
// to the question, which names the pictures whose outputs would replace
// others of the same name (caYesKeepingTree then keeps the sub-folders for
// this run, and its outputs are checked again). The pictures already
// in that folder are passed over (not counted, not converted), unless the
// outputs go beside their sources. A run whose
// outputs could replace its sources throws EOutputFolderRefused after the
// walk, before it asks: nothing is written. A file that cannot be loaded is
// skipped silently; any later failure ends the run at that file (files
// written before it stay): the progress is hidden, the working objects are
// released and the exception propagates as thrown. With KeepGoing the
// failure is reported and the run goes on. The host's StopRequested ends
// the run between files (TReportStopped). The request is the run's own copy:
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
void RunConversion(TConversionHost& host, TConversionRequest request, TRunRecord& record);
// The same, giving the record; a run that throws leaves none.
TRunRecord RunConversion(TConversionHost& host, const TConversionRequest& request);

}  // namespace quorvel

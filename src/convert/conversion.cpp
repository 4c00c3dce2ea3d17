#include "convert/conversion.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/file_list.h"
#include "convert/output_places_internal.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/platform/file_system.h"
#include "core/platform/processors.h"
#include "convert/pipeline_internal.h"
#include "convert/picture_formats.h"
#include "convert/picture_job.h"
#include "convert/size_rules.h"

namespace quorvel {

namespace {

// Drops the pictures that lie in the run's own output folder or below it.
// Folders are told apart by identity, so that no spelling or link leads a
// picture to be shrunk twice or written onto itself.
void DropOwnOutput(std::vector<std::string>& files, const std::string& folder,
                   const std::string& outputFolder) {
  TFolderId outputId;
  if (!FolderIdOf(outputFolder, outputId)) return;  // not there yet: nothing to drop
  // Every path of the walk begins with this; its folders are looked at once.
  const std::string start = WithTrailingSeparator(folder);
  std::map<std::string, bool> insideOutput;
  std::function<bool(const std::string&)> isInside = [&](const std::string& dir) {
    if (const auto known = insideOutput.find(dir); known != insideOutput.end()) return known->second;
    TFolderId id;
    bool inside = FolderIdOf(dir, id) && id == outputId;
    if (!inside && dir.size() > start.size()) inside = isInside(FolderPartOf(dir.substr(0, dir.size() - 1)));
    insideOutput.emplace(dir, inside);
    return inside;
  };
  std::erase_if(files, [&](const std::string& path) { return isInside(FolderPartOf(path)); });
}

// Whether two readings of the settings make the same output: the folder is
// read once, at the run's start, and kept.
bool SameOutputSettings(TConversionSettings a, const TConversionSettings& b) {
  a.Folder = b.Folder;
  return a == b;
}

// One file's turn on the calling thread, with the host's calls in the order
// the window shows them: the progress, the skip of a file that cannot be
// loaded, the events after a JPEG load, the settings as they are now, the
// events after a JPEG write. Gives the output's path when it was written. A
// picture made ahead with settings that make
// another picture than these is made again with them, so the output is always what a run of one
// file after the other writes. Throws what ends the run.
std::optional<std::string> TakeTurn(TConversionHost& host, TPipeline& pipeline, int index,
                                    const std::string& path, TOutputPlaces& outputs, bool keepDates) {
  host.ReportFile(index, FileNameOf(path));
  TPictureSlot& slot = pipeline.Await(index, host);
  if (slot.state == TPictureState::psUnreadable) {
    host.ReportSkipped(index, path, slot.skipReason);
    return std::nullopt;
  }
  const bool letsEventsRun = slot.format->letsEventsRun;
  if (letsEventsRun) host.ProcessPendingMessages();
  // A picture that cannot be decoded fails before the settings are read;
  // fast decoding reads them first, as it needs the target to decode.
  if (slot.state == TPictureState::psDecodeFailed && !pipeline.Options().fast) {
    std::rethrow_exception(slot.error);
  }
  const TConversionSettings settings = host.ReadSettings();
  pipeline.Publish(settings);
  if (!SameOutputSettings(settings, slot.settingsUsed)) {
    MakePicture(slot, pipeline.CallerBuffers(), settings, pipeline.Options(), [] { return 1; });
  }
  if (slot.state != TPictureState::psEncoded) std::rethrow_exception(slot.error);
  std::string outputPath = outputs.PathOf(path);
  outputs.MakeFoldersFor(outputPath);
  slot.writer.WriteJpegFile(outputPath, keepDates ? slot.modified : std::nullopt);
  if (!slot.metadataWarning.empty()) host.ReportWarning(index, path, slot.metadataWarning);
  if (letsEventsRun) host.ProcessPendingMessages();
  return outputPath;
}

}  // namespace

std::string ConfirmationText(int pictureCount) {
  return "Do you want to convert " + std::to_string(pictureCount) + " pictures?";
}

std::string OutputFolderOf(const std::string& folder) {
  return folder + kPathSeparator + std::string(kOutputFolderName) + kPathSeparator;
}

TFoundFiles FindPictures(const std::string& folder, TFormatSet formats,
                         const std::function<void()>& processPendingMessages) {
  std::vector<std::string> files = GetFileList(folder, PictureMasks(formats), processPendingMessages);
  DropOwnOutput(files, folder, OutputFolderOf(folder));
  TFoundFiles found;
  std::map<std::string, TExtensionCount> notRead;  // by extension without case
  for (std::string& path : files) {
    const TPictureFormat* format = PictureFormatOf(path);
    if (format != nullptr && IsRead(*format)) {
      found.pictures.push_back(std::move(path));
      continue;
    }
    const std::string extension = ExtensionOf(path);
    ++notRead.try_emplace(AsciiUppercase(extension), TExtensionCount{extension, 0}).first->second.count;
  }
  for (auto& [key, count] : notRead) found.notRead.push_back(std::move(count));
  return found;
}

void RunConversion(TConversionHost& host) { RunConversion(host, TRunOptions{}); }

void RunConversion(TConversionHost& host, const TRunOptions& options) {
  // The folder is read once: the list and the output folder both come from
  // it. The other values are where the parallel run's workers start.
  const TConversionSettings firstSettings = host.ReadSettings();
  const std::string& folder = firstSettings.Folder;
  TFoundFiles found = FindPictures(folder, options.formats, [&host] { host.ProcessPendingMessages(); });
  if (!found.notRead.empty()) host.ReportNotRead(found.notRead);
  const std::vector<std::string> files = std::move(found.pictures);
  const std::string outputFolder = OutputFolderOf(folder);
  const int count = static_cast<int>(files.size());

  if (!host.AskConfirmation(ConfirmationText(count))) return;
  if (count == 0) return;
  std::string reason;
  if (!CreateFolder(outputFolder, reason)) {
    host.ReportOutputFolderFailed(outputFolder, reason);
    return;
  }
  // What a run killed while it replaced an output left behind.
  RemoveLeftoverTemporaryFiles(outputFolder);

  host.ShowProgress(count);
  // With more than one job even a single picture is made on a worker, so
  // that the host can process its events while it waits; one job is the
  // pipeline without workers.
  const int cores = options.jobs > 0 ? options.jobs : UsableProcessorCount();
  try {
    TPipeline pipeline(files, firstSettings, cores > 1 ? std::min(cores, count) : 0, cores,
                       TMakeOptions{options.fastDecode, options.rotate, options.background, options.metadata});
    TOutputPlaces outputs(folder, options.keepTree, files);
    for (int index = 0; index < count; ++index) {
      const std::string& path = files[static_cast<std::size_t>(index)];
      try {
        if (const auto outputPath = TakeTurn(host, pipeline, index, path, outputs, options.keepDates)) {
          if (const auto earlier = outputs.Written(*outputPath, path)) {
            host.ReportReplaced(index, path, *earlier);
          }
        }
      } catch (const std::exception& error) {
        host.ReportFailure(index, path, error.what());
        if (!options.keepGoing) throw;
      }
      pipeline.Release(index);
    }
  } catch (...) {
    // The working objects are gone by now; the progress goes too, then the
    // error reaches whoever shows it.
    host.HideProgress();
    throw;
  }
  host.HideProgress();
}

}  // namespace quorvel

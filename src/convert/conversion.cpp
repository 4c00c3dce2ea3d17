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

// Creates the folder at path (which ends with a separator) and every folder
// on its way that is missing, as CreateFolder makes each; false with the
// reason of the first that fails.
bool CreateFolderWithParents(const std::string& path, std::string& reason) {
  // A separator in front is the root's, which exists.
  for (std::size_t end = path.find(kPathSeparator, 1); end != std::string::npos;
       end = path.find(kPathSeparator, end + 1)) {
    if (!CreateFolder(path.substr(0, end), reason)) return false;
  }
  return true;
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
  const bool jpeg = slot.kind == TSourceKind::skJpeg;
  if (jpeg) host.ProcessPendingMessages();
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
  if (slot.overSizeLimit) host.ReportOverSizeLimit(index, path, slot.writer.CompressedSize());
  if (!slot.metadataWarning.empty()) host.ReportWarning(index, path, slot.metadataWarning);
  if (jpeg) host.ProcessPendingMessages();
  return outputPath;
}

}  // namespace

std::string ConfirmationText(int pictureCount) {
  return "Do you want to convert " + std::to_string(pictureCount) + " pictures?";
}

std::string OutputFolderOf(const std::string& folder) {
  return folder + kPathSeparator + std::string(kOutputFolderName) + kPathSeparator;
}

std::string OutputFolderOf(const std::string& folder, const TRunOptions& options) {
  return options.outputFolder.empty() ? OutputFolderOf(folder) : WithTrailingSeparator(options.outputFolder);
}

std::vector<std::string> PicturesToConvert(const std::string& folder, const std::string& outputFolder,
                                           const std::function<void()>& processPendingMessages) {
  std::vector<std::string> files = GetFileList(folder, PictureMasks(), processPendingMessages);
  DropOwnOutput(files, folder, outputFolder);
  return files;
}

void RunConversion(TConversionHost& host) { RunConversion(host, TRunOptions{}); }

void RunConversion(TConversionHost& host, const TRunOptions& options) {
  // The folder is read once: the list and the output folder both come from
  // it. The other values are where the parallel run's workers start.
  const TConversionSettings firstSettings = host.ReadSettings();
  const std::string& folder = firstSettings.Folder;
  const std::string outputFolder = OutputFolderOf(folder, options);
  const std::vector<std::string> files =
      PicturesToConvert(folder, outputFolder, [&host] { host.ProcessPendingMessages(); });
  const int count = static_cast<int>(files.size());
  TOutputPlaces outputs(folder, outputFolder, options.keepTree);
  outputs.RefuseReplacingSources(files);

  if (!host.AskConfirmation(ConfirmationText(count))) return;
  if (count == 0) return;
  // The folder of the window's run is one level below the folder; one given
  // is made with the folders on its way.
  std::string reason;
  if (!(options.outputFolder.empty() ? CreateFolder(outputFolder, reason)
                                     : CreateFolderWithParents(outputFolder, reason))) {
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
                       TMakeOptions{options.fastDecode, options.rotate, options.metadata, options.maxFileBytes});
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

#include "convert/conversion.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "convert/file_list.h"
#include "core/paths.h"
#include "core/platform/file_system.h"
#include "convert/parallel_run_internal.h"
#include "convert/picture_job.h"
#include "convert/size_rules.h"

namespace quorvel {

namespace {

// The folder part of a path: everything up to its last separator.
std::string FolderPartOf(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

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

// The working objects of the sequential run, made once and reused.
struct TSequentialWork {
  TPictureSlot slot;
  Bitmap scratch;  // decoded pictures, and bitmap files as read
  TJPEGWriter writer;
};

// One file of the run, with the host's calls in the order the window shows
// them: the progress, the load (a failure skips the file), the events after
// a JPEG load, the decoding, the settings as they are now, the shrinking and
// writing, the events after a JPEG write. Fast decoding needs the settings
// before the decoding.
void ConvertFile(TConversionHost& host, TSequentialWork& work, int index, const std::string& path,
                 const std::string& outputFolder, bool fast) {
  const std::string fileName = FileNameOf(path);
  host.ReportFile(index, fileName);
  const TSourceKind kind = SourceKindOf(path);
  if (kind == TSourceKind::skNone) return;

  std::string reason;
  if (!LoadPicture(work.slot, work.scratch, path, reason)) {
    host.ReportSkipped(index, path, reason);
    return;
  }
  if (kind == TSourceKind::skJpeg) host.ProcessPendingMessages();
  try {
    TConversionSettings settings;
    Bitmap* picture = &work.slot.picture;
    if (fast) {
      settings = host.ReadSettings();
      MakePicture(work.slot, work.scratch, settings, true, [] { return 1; });
    } else {
      DecodeLoadedPicture(work.slot, 1, false, work.scratch);
      settings = host.ReadSettings();
      picture = &ShrinkPicture(work.slot, work.scratch,
                               ComputeTargetSize(work.scratch.Width(), work.scratch.Height(), settings), 1);
    }
    WritePicture(work.writer, *picture, settings.Quality, outputFolder + fileName);
  } catch (const std::exception& error) {
    host.ReportFailure(index, path, error.what());
    throw;
  }
  if (kind == TSourceKind::skJpeg) host.ProcessPendingMessages();
}

}  // namespace

std::string ConfirmationText(int pictureCount) {
  return "Do you want to convert " + std::to_string(pictureCount) + " pictures?";
}

std::string OutputFolderOf(const std::string& folder) {
  return folder + kPathSeparator + std::string(kOutputFolderName) + kPathSeparator;
}

int DefaultJobCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void RunConversion(TConversionHost& host) { RunConversion(host, TRunOptions{}); }

void RunConversion(TConversionHost& host, const TRunOptions& options) {
  // The folder is read once: the list and the output folder both come from
  // it. The other values are where the parallel run's workers start.
  const TConversionSettings firstSettings = host.ReadSettings();
  const std::string& folder = firstSettings.Folder;
  std::vector<std::string> files =
      GetFileList(folder, std::string(kPictureMasks), [&host] { host.ProcessPendingMessages(); });
  const std::string outputFolder = OutputFolderOf(folder);
  DropOwnOutput(files, folder, outputFolder);
  const int count = static_cast<int>(files.size());

  if (!host.AskConfirmation(ConfirmationText(count))) return;
  if (count == 0) return;
  std::string reason;
  if (!CreateFolder(outputFolder, reason)) {
    host.ReportOutputFolderFailed(outputFolder, reason);
    return;
  }

  host.ShowProgress(count);
  // With more than one job even a single picture is made on a worker, so
  // that the host can process its events while it waits.
  const int cores = options.jobs > 0 ? options.jobs : DefaultJobCount();
  try {
    if (cores > 1) {
      ConvertInParallel(host, files, outputFolder, firstSettings, std::min(cores, count), cores,
                        options.fastDecode);
    } else {
      TSequentialWork work;
      for (int index = 0; index < count; ++index) {
        ConvertFile(host, work, index, files[index], outputFolder, options.fastDecode);
      }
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

#include "convert/conversion.h"

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/file_list.h"
#include "convert/paths.h"
#include "convert/picture_job.h"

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

// One file of the run, with the host's calls in the order the window shows
// them: the progress, the load (a failure skips the file), the events after
// a JPEG load, the decoding, the settings as they are now, the shrinking and
// writing, the events after a JPEG write.
void ConvertFile(TConversionHost& host, TPictureWorkspace& workspace, int index,
                 const std::string& path, const std::string& outputFolder) {
  const std::string fileName = FileNameOf(path);
  host.ReportFile(index, fileName);
  const TSourceKind kind = SourceKindOf(path);
  if (kind == TSourceKind::skNone) return;

  std::string reason;
  if (!LoadPicture(workspace, kind, path, reason)) {
    host.ReportSkipped(index, path, reason);
    return;
  }
  if (kind == TSourceKind::skJpeg) host.ProcessPendingMessages();
  try {
    Bitmap& picture = DecodeLoadedPicture(workspace, kind);
    ShrinkAndWritePicture(workspace, picture, host.ReadSettings(), outputFolder + fileName);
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

void RunConversion(TConversionHost& host) {
  // The folder is read once: the list and the output folder both come from it.
  const std::string folder = host.ReadSettings().Folder;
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
  try {
    TPictureWorkspace workspace;
    for (int index = 0; index < count; ++index) {
      ConvertFile(host, workspace, index, files[index], outputFolder);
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

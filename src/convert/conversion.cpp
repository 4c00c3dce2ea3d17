#include "convert/conversion.h"

#include <exception>
#include <string>
#include <vector>

#include "convert/file_list.h"
#include "convert/paths.h"
#include "convert/picture_job.h"

namespace quorvel {

namespace {

// The folder part of a path the walk made: everything up to its last
// separator.
std::string FolderPartOf(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

// Drops the pictures that lie in the run's own output folder, found by the
// folder's identity so that no spelling or link leads a picture to be
// shrunk twice or written onto itself.
void DropOwnOutput(std::vector<std::string>& files, const std::string& outputFolder) {
  TFolderId outputId;
  if (!FolderIdOf(outputFolder, outputId)) return;  // not there yet: nothing to drop
  std::string lastFolder;
  bool lastIsOutput = false;
  std::erase_if(files, [&](const std::string& path) {
    std::string folder = FolderPartOf(path);
    if (folder != lastFolder || lastFolder.empty()) {
      TFolderId id;
      lastIsOutput = FolderIdOf(folder, id) && id == outputId;
      lastFolder = std::move(folder);
    }
    return lastIsOutput;
  });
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
  DropOwnOutput(files, outputFolder);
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

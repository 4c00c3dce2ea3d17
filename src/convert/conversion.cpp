#include "convert/conversion.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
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

// Throws EOutputFolderRefused when the output folder (ending with the
// separator) cannot take outputs: it is there and cannot be written, or it
// is not there and cannot be made (withParents: with the folders on its
// way) in the folder that would hold it, or a file stands in its way. Asks
// the file system only; makes nothing.
void RefuseUnwritableFolder(const std::string& outputFolder, bool withParents) {
  std::string folder = outputFolder.substr(0, outputFolder.size() - 1);
  std::string missing;  // the outermost level that is not there
  for (;;) {
    if (const auto type = platform::TypeOf(folder)) {
      if (*type != platform::TFileType::ftFolder) {
        throw EOutputFolderRefused(outputFolder, folder + " is a file, not a folder");
      }
      break;
    }
    // A relative name lies in the working folder.
    const std::string parent = FolderPartOf(folder).empty() ? std::string(".") : FolderPartOf(folder);
    if (parent.size() >= folder.size() || (!missing.empty() && !withParents)) {
      throw EOutputFolderRefused(outputFolder, "the folder " + folder + " it would be made in is not there");
    }
    missing = folder;
    folder = parent.size() > 1 && parent.back() == kPathSeparator ? parent.substr(0, parent.size() - 1) : parent;
  }
  std::string reason;
  if (!FolderTakesFiles(folder, reason)) {
    throw EOutputFolderRefused(outputFolder, missing.empty() ? "it cannot be written (" + reason + ")"
                                                             : "it cannot be made in " + folder + " (" + reason + ")");
  }
}

// Every event goes to the run's record and to its host, in that order.
class TTeller {
 public:
  TTeller(TConversionHost& host, TRunRecord& record) : host_(host), record_(record) {}
  void operator()(const TRunEvent& event) const {
    record_.Note(event);
    host_.Report(event);
  }

 private:
  TConversionHost& host_;
  TRunRecord& record_;
};

// One file's turn on the calling thread: the progress, the skip of a file
// that cannot be loaded, then its output written. Gives the output's path
// when it was written; nothing when the file was skipped or the host asked
// to stop while the file was being made (stopped is then set). Throws what
// ends the run.
std::optional<std::string> TakeTurn(TConversionHost& host, const TTeller& tell, TPipeline& pipeline, int index,
                                    const std::string& path, TOutputPlaces& outputs, bool keepDates,
                                    bool& stopped) {
  tell(TReportFile{index, FileNameOf(path)});
  TPictureSlot* slot = pipeline.Await(index, [&host] { return host.StopRequested(); });
  if (slot == nullptr) {
    stopped = true;
    return std::nullopt;
  }
  if (slot->state == TPictureState::psUnreadable) {
    tell(TReportSkipped{index, path, slot->skipReason});
    return std::nullopt;
  }
  if (slot->state != TPictureState::psEncoded) std::rethrow_exception(slot->error);
  std::string outputPath = outputs.PathOf(path);
  outputs.MakeFoldersFor(outputPath);
  slot->writer.WriteJpegFile(outputPath, keepDates ? slot->modified : std::nullopt);
  const std::uint64_t bytes = slot->writer.CompressedSize();
  tell(TReportWritten{index, path, outputPath, bytes, slot->outputSize.width, slot->outputSize.height,
                      slot->sourceBytes, slot->sourceSize.width, slot->sourceSize.height});
  if (slot->overSizeLimit) tell(TReportOverSizeLimit{index, path, bytes});
  if (!slot->damage.empty()) tell(TReportDamaged{index, path, slot->damage});
  if (!slot->metadataWarning.empty()) tell(TReportMetadataLost{index, path, slot->metadataWarning});
  return outputPath;
}

}  // namespace

std::string ConfirmationText(int pictureCount, int replacing) {
  std::string text = "Do you want to convert " + std::to_string(pictureCount) + " pictures?";
  if (replacing <= 0) return text;
  const std::string lost =
      replacing == 1
          ? "1 picture would be lost: it has the same name as a picture in another sub-folder"
          : std::to_string(replacing) + " pictures would be lost: they have the same names as pictures in other sub-folders";
  return text + "\n\n" + lost + ", and in the one output folder each output replaces the one of the same name.";
}

std::string OutputFolderOf(const std::string& folder) {
  return folder + kPathSeparator + std::string(kOutputFolderName) + kPathSeparator;
}

std::string OutputFolderOf(const TConversionRequest& request) {
  if (request.Beside) return WithTrailingSeparator(request.Folder);
  return request.OutputFolder.empty() ? OutputFolderOf(request.Folder) : WithTrailingSeparator(request.OutputFolder);
}

namespace {

// The files a walk or a list gives, as the walk takes them: the pictures of
// the formats chosen, and the files of formats not read, counted.
TFoundFiles PicturesAmong(std::vector<std::string> files, const std::string& folder, const std::string& outputFolder,
                          TFormatSet formats) {
  DropOwnOutput(files, folder, outputFolder);
  TFoundFiles found;
  std::map<std::string, TExtensionCount> notRead;  // by extension without case
  for (std::string& path : files) {
    const TPictureFormat* format = PictureFormatOf(path);
    if (format != nullptr && IsRead(*format)) {
      if (Contains(formats, *format)) found.pictures.push_back(std::move(path));
      continue;
    }
    if (format == nullptr) continue;
    const std::string extension = ExtensionOf(path);
    TExtensionCount& count = notRead.try_emplace(AsciiUppercase(extension), TExtensionCount{extension, 0, {}}).first->second;
    ++count.count;
    if (count.firstPaths.size() < kNotReadNamed) count.firstPaths.push_back(std::move(path));
  }
  for (auto& [key, count] : notRead) found.notRead.push_back(std::move(count));
  return found;
}

// The pictures of the formats chosen in the folders of listed that are not
// listed themselves.
std::vector<std::string> NeighboursOf(const std::vector<std::string>& listed, TFormatSet formats) {
  const std::set<std::string> named(listed.begin(), listed.end());
  std::set<std::string> folders;
  std::vector<std::string> neighbours;
  for (const std::string& path : listed) {
    const std::string dir = FolderPartOf(path);
    if (!folders.insert(dir).second) continue;
    for (const TFolderEntry& entry : ListFolder(dir.empty() ? "." : dir).entries) {
      if (entry.isFolder) continue;
      std::string neighbour = dir + entry.name;
      const TPictureFormat* format = PictureFormatOf(neighbour);
      if (format != nullptr && IsRead(*format) && Contains(formats, *format) && !named.contains(neighbour)) {
        neighbours.push_back(std::move(neighbour));
      }
    }
  }
  return neighbours;
}

}  // namespace

TFoundFiles FindPictures(const std::string& folder, const std::string& outputFolder, TFormatSet formats) {
  return PicturesAmong(GetFileList(folder, PictureMasks(formats)), folder, outputFolder, formats);
}

TFoundFiles FindRunPictures(const TConversionRequest& request) { return FindRunPictures(request, &ListFolder); }

TFoundFiles FindRunPictures(const TConversionRequest& request, const TFolderLister& listFolder) {
  const std::string outputFolder = request.Beside ? std::string() : OutputFolderOf(request);
  if (!request.ListedFiles) {
    return PicturesAmong(GetFileList(request.Folder, PictureMasks(request.Formats), listFolder), request.Folder,
                         outputFolder, request.Formats);
  }
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const std::string& path : *request.ListedFiles) {
    if (seen.insert(path).second) files.push_back(path);
  }
  TFoundFiles found = PicturesAmong(std::move(files), request.Folder, outputFolder, request.Formats);
  found.neighbours = NeighboursOf(found.pictures, request.Formats);
  return found;
}

TRunRecord RunConversion(TConversionHost& host, const TConversionRequest& request) {
  TRunRecord record;
  RunConversion(host, request, record);
  return record;
}

void RunConversion(TConversionHost& host, const TConversionRequest request, TRunRecord& record) {
  const std::string& folder = request.Folder;
  const std::string outputFolder = OutputFolderOf(request);
  record = TRunRecord{};
  record.folder = folder;
  record.outputFolder = outputFolder;
  record.beside = request.Beside;
  const TTeller tell(host, record);
  TFoundFiles found = FindRunPictures(request);
  if (!found.notRead.empty()) tell(TReportNotRead{found.notRead});
  const std::vector<std::string> files = std::move(found.pictures);
  const int count = static_cast<int>(files.size());
  std::optional<TOutputPlaces> outputs(std::in_place, request, files, found.neighbours);
  outputs->RefuseReplacingSources(files);
  if (count > 0) RefuseUnwritableFolder(outputFolder, !request.OutputFolder.empty());

  const int replacing = outputs->ReplacingCount();
  const TConfirmationAnswer answer = host.AskConfirmation({ConfirmationText(count, replacing), count, replacing});
  record.confirmed = answer != caNo;
  if (!record.confirmed || count == 0) return;
  if (answer == caYesKeepingTree && !request.KeepTree) {
    TConversionRequest keepingTree = request;
    keepingTree.KeepTree = true;
    outputs.emplace(keepingTree, files, found.neighbours);
    outputs->RefuseReplacingSources(files);
  }
  // The folder of the window's run is one level below the folder; one given
  // is made with the folders on its way.
  std::string reason;
  if (!(request.OutputFolder.empty() ? CreateFolder(outputFolder, reason)
                                     : CreateFolderWithParents(outputFolder, reason))) {
    tell(TReportOutputFolderFailed{outputFolder, reason});
    return;
  }
  // What a run killed while it replaced an output left behind.
  RemoveLeftoverTemporaryFiles(outputFolder);

  tell(TShowProgress{count});
  const auto started = std::chrono::steady_clock::now();
  const auto hideProgress = [&] { tell(THideProgress{std::chrono::steady_clock::now() - started}); };
  // With more than one job even a single picture is made on a worker, so
  // that the calling thread can answer a stop while it waits; one job is
  // the pipeline without workers.
  const int cores = request.Jobs > 0 ? request.Jobs : UsableProcessorCount();
  try {
    TPipeline pipeline(files, request, cores > 1 ? std::min(cores, count) : 0, cores);
    for (int index = 0; index < count; ++index) {
      const std::string& path = files[static_cast<std::size_t>(index)];
      bool stopped = host.StopRequested();
      if (!stopped) {
        try {
          if (const auto outputPath =
                  TakeTurn(host, tell, pipeline, index, path, *outputs, request.KeepDates, stopped)) {
            if (const auto earlier = outputs->Written(*outputPath, path)) {
              tell(TReportReplaced{index, path, *earlier});
            }
          }
        } catch (const std::exception& error) {
          // No output after this one could be written either: the run ends
          // with one message, whether it keeps going or not.
          if (IsOutOfSpace(error)) {
            tell(TReportOutputFull{index, path, error.what()});
            break;
          }
          tell(TReportFailure{index, path, error.what()});
          if (!request.KeepGoing) throw;
        }
      }
      if (stopped) {
        // The pipeline's end waits for the files in flight and writes none.
        tell(TReportStopped{index});
        break;
      }
      pipeline.Release(index);
    }
  } catch (...) {
    // The working objects are gone by now; the progress goes too, then the
    // error reaches whoever shows it.
    hideProgress();
    throw;
  }
  hideProgress();
}

}  // namespace quorvel

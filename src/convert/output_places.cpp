#include "convert/output_places_internal.h"

#include <map>
#include <set>
#include <utility>

#include "convert/conversion.h"
#include "convert/output_names.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {

TOutputPlaces::TOutputPlaces(const std::string& folder, std::string outputFolder, bool keepTree,
                             const std::vector<std::string>& sources)
    : folder_(folder), outputFolder_(std::move(outputFolder)), keepTree_(keepTree) {
  const std::vector<std::string> names = OutputNames(sources, folder, keepTree);
  for (std::size_t i = 0; i < sources.size(); ++i) names_.emplace(sources[i], names[i]);
}

std::string TOutputPlaces::PathOf(const std::string& path) const { return outputFolder_ + names_.at(path); }

void TOutputPlaces::MakeFoldersFor(const std::string& outputPath) {
  if (!keepTree_ || !outputPath.starts_with(outputFolder_)) return;
  const std::string subFolders = FolderPartOf(outputPath.substr(outputFolder_.size()));
  // One level after the other.
  for (std::size_t end = subFolders.find(kPathSeparator); end != std::string::npos;
       end = subFolders.find(kPathSeparator, end + 1)) {
    const std::string level = outputFolder_ + subFolders.substr(0, end);
    if (made_.contains(level)) continue;
    std::string reason;
    if (!CreateFolder(level, reason)) throw EFCreateError(level, reason);
    // A killed run may have left its temporary files here.
    RemoveLeftoverTemporaryFiles(level);
    made_.insert(level);
  }
}

int TOutputPlaces::ReplacingCount() const {
  std::set<std::string> outputs;
  for (const auto& [source, name] : names_) outputs.insert(name);
  return static_cast<int>(names_.size() - outputs.size());
}

std::optional<std::string> TOutputPlaces::Written(const std::string& outputPath, const std::string& path) {
  const auto [place, first] = writers_.try_emplace(outputPath, path);
  if (first) return std::nullopt;
  return std::exchange(place->second, path);
}

void TOutputPlaces::RefuseReplacingSources(const std::vector<std::string>& files) const {
  TFolderId folderId;
  TFolderId outputId;
  if (FolderIdOf(outputFolder_, outputId) && FolderIdOf(folder_, folderId) && outputId == folderId) {
    throw EOutputFolderRefused(outputFolder_,
                               "it is the folder being converted, so the outputs would replace their sources");
  }
  // Each folder is looked at once: those that hold sources, then those that
  // would take outputs.
  std::map<std::string, std::optional<TFolderId>> ids;
  const auto idOf = [&ids](const std::string& dir) {
    const auto [place, added] = ids.try_emplace(dir);
    if (TFolderId id; added && FolderIdOf(dir, id)) place->second = id;
    return place->second;
  };
  std::map<TFolderId, const std::string*> sourceIn;  // a folder: the first source it holds
  for (const std::string& file : files) {
    if (const auto id = idOf(FolderPartOf(file))) sourceIn.try_emplace(*id, &file);
  }
  for (const std::string& file : files) {
    const std::string target = FolderPartOf(PathOf(file));
    if (const auto id = idOf(target); id && sourceIn.contains(*id)) {
      throw EOutputFolderRefused(outputFolder_, target + " holds " + *sourceIn.at(*id) +
                                                    ", a picture being converted, which an output could replace");
    }
  }
}

}  // namespace quorvel

#include "convert/output_places_internal.h"

#include <utility>

#include "convert/conversion.h"
#include "convert/output_names.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {

TOutputPlaces::TOutputPlaces(const std::string& folder, bool keepTree, const std::vector<std::string>& sources)
    : outputFolder_(OutputFolderOf(folder)), keepTree_(keepTree) {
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

std::optional<std::string> TOutputPlaces::Written(const std::string& outputPath, const std::string& path) {
  const auto [place, first] = writers_.try_emplace(outputPath, path);
  if (first) return std::nullopt;
  return std::exchange(place->second, path);
}

}  // namespace quorvel

/*
 * Decides where each output of a run goes and keeps track of what is written there. The
 * constructor works out the names of all sources once, by the default rule or by the pattern, and
 * PathOf, ReplacingCount and RefuseReplacingSources answer from that map. MakeFoldersFor and
 * Written carry state through the run: the folders made so far and the latest writer of each
 * output.
 */
#include "convert/output_places_internal.h"

#include <map>
#include <set>
#include <utility>

#include "convert/conversion.h"
#include "convert/name_pattern.h"
#include "convert/output_names.h"
#include "convert/picture_job.h"
#include "convert/size_rules.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/platform/file_system.h"
#include "core/platform/local_date.h"
#include "imageio/exif_date.h"

namespace quorvel {

namespace {

// The fields of each source's name; its header read for a pattern that
// needs it.
std::vector<TNameFields> FieldsOfSources(const TNamePattern& pattern, const TConversionRequest& request,
                                         const std::vector<std::string>& sources) {
  const int count = static_cast<int>(sources.size());
  std::vector<TNameFields> fields;
  TPictureSlot slot;
  for (int i = 0; i < count; ++i) {
    const std::string& path = sources[static_cast<std::size_t>(i)];
    // {n} counts from 1 while i counts from 0.
    TNameFields& of = fields.emplace_back(NameFieldsOf(path, i + 1, count));
    // Size and date stay unset here, which does no harm as the pattern does not use them.
    if (!pattern.NeedsPicture()) continue;
    LoadPicture(slot, path);
    std::optional<TFileTime> modified = ModificationTimeOf(path);
    if (slot.state == TPictureState::psLoaded) {
      TTargetSize size = UprightSizeOf(slot, request.Rotate);
      try {
        // Without a target size the upright size stands, as it does when the size rules throw.
        if (const std::optional<TTargetSize> target = ComputeTargetSize(size.width, size.height, request)) {
          size = *target;
        }
      } catch (const std::exception&) {
        // The run fails the picture at its size rules; the name is the one it never gets.
      }
      of.width = size.width;
      of.height = size.height;
      if (std::optional<std::string> taken = ReadExifDateTaken(slot.reader->Header().metadata.exif)) {
        of.date = std::move(*taken);
      }
    }
    // Reached without an Exif date or when the picture did not load. With no modification time
    // either, the day of a default TFileTime is used.
    if (of.date.empty()) of.date = modified ? LocalDateOf(*modified) : LocalDateOf({});
  }
  return fields;
}

}  // namespace

TOutputPlaces::TOutputPlaces(const TConversionRequest& request, const std::vector<std::string>& sources,
                             const std::vector<std::string>& neighbours)
    : folder_(request.Folder),
      outputFolder_(OutputFolderOf(request)),
      beside_(request.Beside),
      patterned_(!request.NamePattern.empty()) {
  // Beside needs the sub-folder paths even without KeepTree, or the outputs of a sub-folder's
  // pictures would land at the top of the folder.
  const bool keepTree = request.KeepTree || request.Beside;
  std::vector<std::string> names;
  if (request.NamePattern.empty()) {
    names = OutputNames(sources, folder_, keepTree, neighbours);
  } else {
    // Must come before the pattern is built, as its constructor takes any text.
    if (const std::string problem = TNamePattern::Problem(request.NamePattern); !problem.empty()) {
      throw EOutputFolderRefused(outputFolder_, "the name pattern \"" + request.NamePattern + "\" " + problem);
    }
    const TNamePattern pattern(request.NamePattern);
    names = OutputNames(pattern, sources, FieldsOfSources(pattern, request, sources), folder_, keepTree);
  }
  // names runs parallel to sources. A path listed twice keeps its first name, since emplace does
  // not overwrite.
  for (std::size_t i = 0; i < sources.size(); ++i) names_.emplace(sources[i], names[i]);
}

// Nothing is put between the two, so outputFolder_ has to end in its separator. A path that is not
// one of the sources makes at() throw std::out_of_range.
std::string TOutputPlaces::PathOf(const std::string& path) const { return outputFolder_ + names_.at(path); }

// With output folder "out/", the path "out/a/b/x.jpg" makes "out/a" and then "out/a/b". An output
// directly in the output folder makes nothing, and a path outside it is left alone.
void TOutputPlaces::MakeFoldersFor(const std::string& outputPath) {
  if (!outputPath.starts_with(outputFolder_)) return;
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
    // Noted only after success, so a folder that could not be made is tried again for the next
    // output.
    made_.insert(level);
  }
}

// Sources less distinct names: five sources named a, a, a, b and c give 5 - 3 = 2.
int TOutputPlaces::ReplacingCount() const {
  std::set<std::string> outputs;
  for (const auto& [source, name] : names_) outputs.insert(name);
  return static_cast<int>(names_.size() - outputs.size());
}

// try_emplace leaves an earlier writer in place; exchange then returns it and notes the new one. A
// third source writing the same output is thus told of the second, not the first.
std::optional<std::string> TOutputPlaces::Written(const std::string& outputPath, const std::string& path) {
  const auto [place, first] = writers_.try_emplace(outputPath, path);
  if (first) return std::nullopt;
  return std::exchange(place->second, path);
}

void TOutputPlaces::RefuseReplacingSources(const std::vector<std::string>& files) const {
  if (beside_) {
    const std::set<std::string> sources(files.begin(), files.end());
    for (const std::string& file : files) {
      const std::string output = PathOf(file);
      // Tested before the check for an existing file, which a source would normally meet as well,
      // so that the message names the real clash.
      if (sources.contains(output)) {
        throw EOutputFolderRefused(outputFolder_, "the output of " + file + " would be " + output +
                                                      ", a picture being converted" +
                                                      (patterned_ ? "" : " (a name pattern gives the outputs names of their own)"));
      }
      if (platform::TypeOf(output)) {
        throw EOutputFolderRefused(outputFolder_, "the output of " + file + " would replace " + output +
                                                      ", which is there already: beside the pictures, no output "
                                                      "replaces a file");
      }
    }
    return;
  }
  TFolderId folderId;
  TFolderId outputId;
  // FolderIdOf fails for an output folder that does not exist yet, and the test is then passed
  // over.
  if (FolderIdOf(outputFolder_, outputId) && FolderIdOf(folder_, folderId) && outputId == folderId) {
    throw EOutputFolderRefused(outputFolder_,
                               "it is the folder being converted, so the outputs would replace their sources");
  }
  // Each folder is looked at once: those that hold sources, then those that
  // would take outputs.
  std::map<std::string, std::optional<TFolderId>> ids;
  // A failed look-up is remembered as an empty id, so a missing folder is not asked for again
  // either.
  const auto idOf = [&ids](const std::string& dir) {
    const auto [place, added] = ids.try_emplace(dir);
    if (TFolderId id; added && FolderIdOf(dir, id)) place->second = id;
    return place->second;
  };
  // The pointers lead into files, which outlives this map.
  std::map<TFolderId, const std::string*> sourceIn;  // a folder: the first source it holds
  for (const std::string& file : files) {
    if (const auto id = idOf(FolderPartOf(file))) sourceIn.try_emplace(*id, &file);
  }
  // Needs the finished map: the first file's output may go into a folder where only the last file
  // lies.
  for (const std::string& file : files) {
    const std::string target = FolderPartOf(PathOf(file));
    if (const auto id = idOf(target); id && sourceIn.contains(*id)) {
      throw EOutputFolderRefused(outputFolder_, target + " holds " + *sourceIn.at(*id) +
                                                    ", a picture being converted, which an output could replace");
    }
  }
}

}  // namespace quorvel

#pragma once
// Where a run's outputs go, which source wrote each, and whether the places
// are safe: the one rule the run and the dry run share. Only the convert
// module uses it.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_request.h"

namespace quorvel {

class TOutputPlaces {
 public:
  // For the run of request (its folder, output folder, KeepTree, Beside
  // and NamePattern) that converts sources, in the run's order. A pattern
  // that names the outputs' sizes or dates reads each source's header
  // here: its size as the run's size rules give it, its Exif date or else
  // its modification day. A source that cannot be read then takes a size
  // of 0 x 0 and its file's day: the run skips it anyway. Throws
  // EOutputFolderRefused for a NamePattern that is no pattern. The default
  // names give way to neighbours too (TFoundFiles::neighbours).
  TOutputPlaces(const TConversionRequest& request, const std::vector<std::string>& sources,
                const std::vector<std::string>& neighbours = {});

  // The output path of the source at path, one of the run's sources: the
  // output folder and the name OutputNames gives it. Asks nothing of the
  // file system.
  std::string PathOf(const std::string& path) const;
  // The output path below where the outputs go (the output folder, or with
  // Beside the folder converted), as the dry run shows it.
  std::string NameOf(const std::string& path) const { return names_.at(path); }
  // Makes the folders between the output folder and outputPath (the
  // sub-folders of the tree kept, those of the name pattern), each once per
  // run, and clears what killed runs left in them. Throws EFCreateError
  // when one cannot be made.
  void MakeFoldersFor(const std::string& outputPath);
  // How many of the sources would write an output that an earlier source
  // writes too (the later replacing it, as Written tells during the run):
  // the pictures that would be lost.
  int ReplacingCount() const;
  // Notes that the source at path writes outputPath; returns the source that
  // wrote the same output earlier in this run, if one did.
  std::optional<std::string> Written(const std::string& outputPath, const std::string& path);

  // Throws EOutputFolderRefused when outputs of files (the pictures the run
  // converts) may not go where PathOf puts them. Into an output folder:
  // when it is the folder itself, or when a folder that would take an
  // output holds one of files, so that an output could replace a source;
  // folders are told apart by identity (links and spellings alike), and
  // one that does not exist yet holds nothing. Beside the sources: when an
  // output would take the name of one of files or of any file there
  // already, which may be a picture the run leaves alone.
  void RefuseReplacingSources(const std::vector<std::string>& files) const;

 private:
  const std::string folder_;
  const std::string outputFolder_;
  const bool beside_;
  const bool patterned_;  // named by a pattern
  std::map<std::string, std::string> names_;  // source: its output's path below the output folder
  std::set<std::string> made_;
  std::map<std::string, std::string> writers_;  // output path: the source that wrote it
};

}  // namespace quorvel

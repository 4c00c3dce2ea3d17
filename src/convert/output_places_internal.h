#pragma once
// Where a run's outputs go, which source wrote each, and whether the places
// are safe: the one rule the run and the dry run share. Only the convert
// module uses it.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvel {

class TOutputPlaces {
 public:
  // For a run over folder (as the host names it) into outputFolder (ending
  // with a separator) that converts sources; keepTree as TConversionRequest::KeepTree.
  TOutputPlaces(const std::string& folder, std::string outputFolder, bool keepTree,
                const std::vector<std::string>& sources);

  // The output path of the source at path, one of the run's sources: the
  // output folder and the name OutputNames gives it. Asks nothing of the
  // file system.
  std::string PathOf(const std::string& path) const;
  // Makes the sub-folders of the output folder that outputPath lies in,
  // each once per run, and clears what killed runs left in them. Throws
  // EFCreateError when one cannot be made.
  void MakeFoldersFor(const std::string& outputPath);
  // How many of the sources would write an output that an earlier source
  // writes too (the later replacing it, as Written tells during the run):
  // the pictures that would be lost.
  int ReplacingCount() const;
  // Notes that the source at path writes outputPath; returns the source that
  // wrote the same output earlier in this run, if one did.
  std::optional<std::string> Written(const std::string& outputPath, const std::string& path);

  // Throws EOutputFolderRefused when outputs of files (the pictures the run
  // converts) may not go where PathOf puts them: when the output folder is
  // folder itself, or when a folder that would take an output holds one of
  // files, so that an output could replace a source. Folders are told apart
  // by identity (links and spellings alike); one that does not exist yet
  // holds nothing.
  void RefuseReplacingSources(const std::vector<std::string>& files) const;

 private:
  const std::string folder_;
  const std::string outputFolder_;
  const bool keepTree_;
  std::map<std::string, std::string> names_;  // source: its output's path below the output folder
  std::set<std::string> made_;
  std::map<std::string, std::string> writers_;  // output path: the source that wrote it
};

}  // namespace quorvel

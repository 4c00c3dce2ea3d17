#include "convert/output_names.h"

#include <map>

#include "convert/picture_formats.h"
#include "core/paths.h"

namespace quorvel {

namespace {

constexpr const char* kOutputExtension = ".jpg";

bool KeepsName(const std::string& path) {
  const TPictureFormat* format = PictureFormatOf(path);
  return format == nullptr || format->keepsName;
}

// The path with ".jpg" in place of its extension; a name that is all
// extension (".png") keeps it, as ".jpg" alone would hide the file.
std::string WithOutputExtension(const std::string& path) {
  const std::size_t extension = ExtensionOf(path).size();
  if (extension == FileNameOf(path).size()) return path + kOutputExtension;
  return path.substr(0, path.size() - extension) + kOutputExtension;
}

// The source's path below the output folder as the tree is kept: below
// start, or its file name alone.
std::string NameBelow(const std::string& start, const std::string& path, bool keepTree) {
  return keepTree && path.starts_with(start) ? path.substr(start.size()) : FileNameOf(path);
}

}  // namespace

std::vector<std::string> OutputNames(const std::vector<std::string>& sources, const std::string& folder,
                                     bool keepTree, const std::vector<std::string>& neighbours) {
  const std::string start = WithTrailingSeparator(folder);
  std::vector<std::string> names;  // the sources' own, below the output folder
  std::vector<std::string> wanted;
  std::map<std::string, int> taken;  // wanted names without case: how many sources want each
  const auto want = [&](const std::string& path) {
    const std::string own = NameBelow(start, path, keepTree);
    const std::string name = KeepsName(path) ? own : WithOutputExtension(own);
    ++taken[AsciiUppercase(name)];
    return std::pair{own, name};
  };
  for (const std::string& path : sources) {
    auto [own, name] = want(path);
    names.push_back(std::move(own));
    wanted.push_back(std::move(name));
  }
  for (const std::string& path : neighbours) want(path);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (KeepsName(sources[i])) continue;
    names[i] = taken[AsciiUppercase(wanted[i])] == 1 ? wanted[i] : names[i] + kOutputExtension;
  }
  return names;
}

std::vector<std::string> OutputNames(const TNamePattern& pattern, const std::vector<std::string>& sources,
                                     const std::vector<TNameFields>& fields, const std::string& folder,
                                     bool keepTree) {
  const std::string start = WithTrailingSeparator(folder);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    names.push_back(FolderPartOf(NameBelow(start, sources[i], keepTree)) + pattern.PathFor(fields[i]));
  }
  return names;
}

}  // namespace quorvel

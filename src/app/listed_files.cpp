#include "app/listed_files.h"

#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {

namespace {

// path made absolute against the working folder and its "." and ".." taken
// out, as text; empty when the working folder is not known.
std::string LexicallyAbsolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(platform::FileSystemPath(path), error);
  if (error) return {};
  const std::u8string text = absolute.lexically_normal().u8string();
  return std::string(text.begin(), text.end());
}

// Whether path, below start, goes on without a "." or ".." folder or an
// empty one, so that it is below start as it stands.
bool PlainlyBelow(std::string_view path, std::string_view start) {
  if (!path.starts_with(start) || path.size() == start.size()) return false;
  path.remove_prefix(start.size());
  for (;;) {
    std::size_t end = 0;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::string_view part = path.substr(0, end);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    path.remove_prefix(end + 1);
  }
}

}  // namespace

std::vector<std::string> NamesInList(std::string_view text, bool nulSeparated) {
  const char end = nulSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t stop = text.find(end);
    std::string_view name = text.substr(0, stop);
    if (!nulSeparated && name.ends_with('\r')) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    if (stop == std::string_view::npos) break;
    text.remove_prefix(stop + 1);
  }
  return names;
}

std::string PlaceBelow(const std::string& folder, std::vector<std::string>& names) {
  const std::string start = WithTrailingSeparator(folder);
  const std::string absoluteFolder = LexicallyAbsolute(folder);
  const std::string absoluteStart = WithTrailingSeparator(WithoutTrailingSeparators(absoluteFolder));
  for (std::string& name : names) {
    if (PlainlyBelow(name, start)) continue;
    const std::string absolute = LexicallyAbsolute(name);
    if (!absoluteFolder.empty() && PlainlyBelow(absolute, absoluteStart)) {
      name = start + absolute.substr(absoluteStart.size());
      continue;
    }
    return name + " is not inside " + folder + ", the folder being converted";
  }
  return {};
}

}  // namespace quorvel

#include "core/paths.h"

namespace quorvel {

namespace {

bool IsSeparator(char c) {
#if defined(_WIN32)
  return c == kPathSeparator || c == ':';
#else
  return c == kPathSeparator;
#endif
}

}  // namespace

std::string WithTrailingSeparator(const std::string& folder) {
  if (!folder.empty() && folder.back() == kPathSeparator) return folder;
  return folder + kPathSeparator;
}

std::string PathFromFolder(const std::string& folder, const std::string& path) {
  const std::string start = WithTrailingSeparator(folder);
  return path.starts_with(start) ? path.substr(start.size()) : path;
}

std::string FileNameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string FolderPartOf(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

}  // namespace quorvel

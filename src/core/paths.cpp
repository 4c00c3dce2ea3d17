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

std::string FileNameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string FolderPartOf(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string AsciiUppercase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace quorvel

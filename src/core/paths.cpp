/*
 * Cuts and joins path strings purely by looking at their characters. FileNameOf finds where the
 * last part of a path begins, and FolderPartOf and ExtensionOf build on its answer, so the three
 * agree on where a name starts; the folder part followed by the file name gives the path again.
 */
#include "core/paths.h"

namespace quorvel {

namespace {

// Where a file name starts after: a separator, or on Windows a drive's colon.
bool EndsFolderPart(char c) {
#if defined(_WIN32)
  return IsPathSeparator(c) || c == ':';
#else
  return IsPathSeparator(c);
#endif
}

}  // namespace

std::string WithTrailingSeparator(const std::string& folder) {
  if (!folder.empty() && IsPathSeparator(folder.back())) return folder;
  return folder + kPathSeparator;
}

std::string PathFromFolder(const std::string& folder, const std::string& path) {
  const std::string start = WithTrailingSeparator(folder);
  // The separator in start keeps "/a" from matching "/ab/x.jpg"; for "/a/x.jpg" it leaves "x.jpg".
  return path.starts_with(start) ? path.substr(start.size()) : path;
}

std::string WithoutTrailingSeparators(std::string folder) {
  // One character always stays, so "///" becomes "/" and not an empty path.
  std::size_t keep = 1;
#if defined(_WIN32)
  if (folder.size() >= 2 && folder[1] == ':') keep = 3;  // "C:" alone is the drive's current folder
#endif
  while (folder.size() > keep && IsPathSeparator(folder.back())) folder.pop_back();
  return folder;
}

bool IsFullPath(std::string_view path) {
#if defined(_WIN32)
  const bool drive = path.size() >= 3 && AsciiUpper(path[0]) >= 'A' && AsciiUpper(path[0]) <= 'Z' && path[1] == ':' &&
                     IsPathSeparator(path[2]);
  // "C:x" and "\x" fail both tests: they still depend on a current folder or drive.
  return drive || (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]));
#else
  return !path.empty() && path[0] == kPathSeparator;
#endif
}

std::string FileNameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !EndsFolderPart(path[start - 1])) --start;
  return path.substr(start);
}

std::string FolderPartOf(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  // Searched in the name alone, so the dot in "a.b/c" counts for nothing; ".profile" is all
  // extension.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string AsciiUppercase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace quorvel

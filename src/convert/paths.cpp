#include "convert/paths.h"

#include <cerrno>

#if defined(_WIN32)
#error "paths.cpp has only the POSIX file-system calls so far"
#endif
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "resample/errors.h"

namespace quorvel {

namespace {

bool IsSeparator(char c) {
#if defined(_WIN32)
  return c == kPathSeparator || c == ':';
#else
  return c == kPathSeparator;
#endif
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

TFolderId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Closes the listing on every way out.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
  ~DirectoryHandle() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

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

std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool FolderIdOf(const std::string& path, TFolderId& id) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  id = IdOf(info);
  return true;
}

TFolderListing ListFolder(const std::string& folder) {
  TFolderListing listing;
  DirectoryHandle dir(opendir(folder.c_str()));
  if (dir.get() == nullptr) return listing;
  struct stat folderInfo {};
  if (fstat(dirfd(dir.get()), &folderInfo) != 0) return listing;
  listing.started = true;
  listing.id = IdOf(folderInfo);

  const std::string prefix = WithTrailingSeparator(folder);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      listing.complete = errno == 0;
      return listing;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = false;
#if defined(_DIRENT_HAVE_D_TYPE)
    const bool typeKnown = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
    if (typeKnown) isFolder = entry->d_type == DT_DIR;
#else
    const bool typeKnown = false;
#endif
    if (!typeKnown) {
      // A link counts as what it points to; a dangling one as a file.
      struct stat info {};
      isFolder = stat((prefix + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    listing.entries.push_back({std::move(name), isFolder});
  }
}

bool CreateFolder(const std::string& path, std::string& reason) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  reason = SystemErrorText(error);
  return false;
}

}  // namespace quorvel

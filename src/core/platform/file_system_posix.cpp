#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {

namespace {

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

namespace platform {

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long long ReadSome(int fd, void* buffer, std::size_t bytes) { return ::read(fd, buffer, bytes); }
int RewindFile(int fd) { return ::lseek(fd, 0, SEEK_SET) < 0 ? -1 : 0; }
long long WriteSome(int fd, const void* buffer, std::size_t bytes) { return ::write(fd, buffer, bytes); }
int CloseFile(int fd) { return ::close(fd); }

std::optional<std::uint64_t> FileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw EReadError();
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::string ErrorCodeText(const std::error_code& error) { return SystemErrorText(error.value()); }

}  // namespace platform
}  // namespace quorvel

/*
 * Carries out the file-system calls with POSIX system calls, taking paths as the bytes they are.
 * The calls on folders hand failures back as false with a text or as an unfinished listing, while
 * the descriptor calls leave the reason in errno for the caller to read before anything else
 * overwrites it. A file can be made under its name with CreateExclusive, or without one by
 * CreateUnnamedFile and then given its name by NameFile while the descriptor is still open.
 */
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "core/errors.h"
#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {

namespace {

// An inode number is unique only within its device, so both make up the identity.
TFolderId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Closes the listing on every way out.
class DirectoryHandle {
 public:
  // Takes over dir, which may be null when opendir failed.
  explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
  ~DirectoryHandle() {
    if (dir_ != nullptr) closedir(dir_);
  }
  // A copy would close the same listing twice.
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
  // Asked of the open folder, not of the path, so that id belongs to the folder being listed even
  // if the path is given to another one meanwhile.
  if (fstat(dirfd(dir.get()), &folderInfo) != 0) return listing;
  listing.started = true;
  listing.id = IdOf(folderInfo);

  const std::string prefix = WithTrailingSeparator(folder);
  for (;;) {
    // readdir returns null both at the end and on an error, and only an error sets errno. It is
    // cleared before each call because the stat below may have left a value from the previous
    // entry.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      listing.complete = errno == 0;
      return listing;
    }
    // Copied at once, as the next readdir may overwrite the entry.
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = false;
#if defined(_DIRENT_HAVE_D_TYPE)
    // A known type saves a stat for the entry. Links need one to find their target, and some file
    // systems leave the type unknown.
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

std::optional<TFileTime> ModificationTimeOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return TFileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int32_t>(info.st_mtim.tv_nsec)};
}

std::optional<std::uint64_t> FileSizeOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool CreateFolder(const std::string& path, std::string& reason) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // Kept before stat can replace errno, so that reason tells why mkdir failed.
  const int error = errno;
  struct stat info {};
  // Looking only after mkdir has failed leaves no gap in which another process could make the
  // folder and turn success into an error. A plain file of that name still counts as a failure.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  reason = SystemErrorText(error);
  return false;
}

bool FolderTakesFiles(const std::string& path, std::string& reason) {
  // Asked of the kernel for the real user: write and search permission,
  // access control lists and a file system mounted read-only all count.
  if (access(path.c_str(), W_OK | X_OK) == 0) return true;
  reason = SystemErrorText(errno);
  return false;
}

namespace platform {

int OpenForReading(const std::string& path) {
  // O_NONBLOCK is what keeps a named pipe without a writer from blocking the open; O_CLOEXEC keeps
  // the descriptor out of programs the process starts.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int CreateExclusive(const std::string& path) {
  // O_EXCL makes an existing name fail with EEXIST, even when it is a dangling link.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// May read fewer bytes than asked for; 0 means the end of the file. WriteSome may fall short in
// the same way, so callers have to count.
long long ReadSome(int fd, void* buffer, std::size_t bytes) { return ::read(fd, buffer, bytes); }
int SeekFile(int fd, std::uint64_t offset) {
  // A larger offset would turn negative in the cast to off_t.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EINVAL;
    return -1;
  }
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}
long long WriteSome(int fd, const void* buffer, std::size_t bytes) { return ::write(fd, buffer, bytes); }
int CloseFile(int fd) { return ::close(fd); }

bool SetModificationTime(int fd, const TFileTime& time) {
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), time.nanoseconds}};
  return ::futimens(fd, times) == 0;
}

namespace {

TFileType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return TFileType::ftRegular;
  if (S_ISDIR(mode)) return TFileType::ftFolder;
  return TFileType::ftOther;
}

}  // namespace

TFileStatus StatusOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw EReadError(errno);
  return {TypeOfMode(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<TFileType> TypeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return TypeOfMode(info.st_mode);
}

int CreateUnnamedFile(const std::string& folder) {
#if defined(O_TMPFILE)
  // An empty folder, as FolderPartOf gives for a bare name, means the working folder. O_EXCL must
  // stay out here: with O_TMPFILE it would forbid naming the file later. The folder has to be on
  // the file system of the final name, since a hard link cannot cross to another.
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool NameFile(int fd, const std::string& path) {
  // Through /proc, linkat needs no privilege (AT_EMPTY_PATH would).
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is itself a link, so AT_SYMLINK_FOLLOW is needed to reach the open file. An
  // existing path makes linkat fail instead of being replaced.
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

TInterruptsHeld::TInterruptsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for the saved signal mask");
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  // Adds the three signals to those already blocked and saves the mask from before. A nested
  // object thus saves a mask in which they are blocked, and only the outermost one lets them
  // through again; objects must end in reverse order, on the thread that made them.
  pthread_sigmask(SIG_BLOCK, &interrupts, reinterpret_cast<sigset_t*>(saved_));
}

TInterruptsHeld::~TInterruptsHeld() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

int ProcessId() { return static_cast<int>(::getpid()); }

// Signal 0 sends nothing and only checks the target. EPERM means that the process exists but
// belongs to someone else.
bool ProcessIsRunning(int processId) { return ::kill(processId, 0) == 0 || errno == EPERM; }

std::filesystem::path FileSystemPath(const std::string& path) {
  // The char8_t string marks the bytes as UTF-8 for std::filesystem.
  return std::u8string(path.begin(), path.end());
}

std::string ErrorCodeText(const std::error_code& error) { return SystemErrorText(error.value()); }

}  // namespace platform
}  // namespace quorvel

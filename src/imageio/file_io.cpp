/*
 * Loads whole files into memory and replaces files by way of a temporary one in the same folder.
 * Small functions hide the platform's descriptor calls, so the code below them is the same for
 * both. Descriptor closes what it holds when an exception leaves a function. A write goes through
 * create, write, close and rename in that order, and the destination keeps its old content until
 * the rename.
 */
#include "imageio/file_io_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "resample/errors.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel::imageio {
namespace {

namespace fs = std::filesystem;

// The few descriptor calls, named once for both platforms. On Windows a file
// being read is shared with other readers only; POSIX has no such lock.
// FileSize gives the size of an open file, or nothing for a folder.
#if defined(_WIN32)
int OpenForReading(const std::string& path) {
  int fd = -1;
  // Without _O_BINARY the C runtime would translate line ends and stop at a Ctrl-Z byte.
  _sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0);
  return fd;
}
int CreateExclusive(const std::string& path) {
  int fd = -1;
  _sopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
           _S_IREAD | _S_IWRITE);
  return fd;
}
long long ReadSome(int fd, void* buffer, std::size_t bytes) {
  // _read takes an unsigned count and returns an int, so one call is cut to 1 GiB; the loop in
  // ReadWholeFile asks for the rest.
  return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(bytes, 1u << 30)));
}
long long WriteSome(int fd, const void* buffer, std::size_t bytes) {
  return _write(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(bytes, 1u << 30)));
}
int CloseFile(int fd) { return _close(fd); }
int ProcessId() { return _getpid(); }
std::optional<std::uint64_t> FileSize(int fd) {
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0) throw EReadError();
  if ((info.st_mode & _S_IFDIR) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}
std::string TextOf(const std::error_code& error) { return error.message(); }
#else
int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int CreateExclusive(const std::string& path) {
  // O_EXCL makes a name already in use fail with EEXIST instead of opening that file, which
  // TemporaryFile needs to try another name. The process's umask narrows 0666.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long ReadSome(int fd, void* buffer, std::size_t bytes) { return ::read(fd, buffer, bytes); }
long long WriteSome(int fd, const void* buffer, std::size_t bytes) { return ::write(fd, buffer, bytes); }
int CloseFile(int fd) { return ::close(fd); }
int ProcessId() { return static_cast<int>(::getpid()); }
std::optional<std::uint64_t> FileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw EReadError();
  // POSIX opens a folder for reading without an error, so it has to be told from a file here.
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}
std::string TextOf(const std::error_code& error) { return SystemErrorText(error.value()); }
#endif

// Owns one open descriptor, with -1 for none. It cannot be copied, as two owners would close the
// same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) CloseFile(fd_);
  }
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the system took the data.
  bool Close() {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the number again, even after a
    // failed close; it may belong to another file by then.
    fd_ = -1;
    return CloseFile(fd) == 0;
  }

 private:
  int fd_;
};

// A file beside the destination that is removed unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& destination);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!renamed_) {
      std::error_code ignored;
      fs::remove(name_, ignored);
    }
  }
  Descriptor& File() { return file_; }
  void RenameTo(const fs::path& destination, const std::string& shownPath) {
    std::error_code error;
    fs::rename(name_, destination, error);
    if (error) throw EFCreateError(shownPath, TextOf(error));
    // Set only after a successful rename; until then the destructor treats the file as a leftover.
    renamed_ = true;
  }

 private:
  fs::path name_;
  Descriptor file_{-1};
  bool renamed_ = false;
};

TemporaryFile::TemporaryFile(const std::string& destination) {
  // Shared by the threads of the process, so two that write the same destination get different
  // names, such as .out.jpg.4711-0.tmp and .out.jpg.4711-1.tmp.
  static std::atomic<unsigned> counter{0};
  const fs::path target(destination);
  for (int attempt = 0;; ++attempt) {
    // Hidden, and named after the destination, so a leftover from a killed
    // process shows where it belongs.
    name_ = target.parent_path() /
            ("." + target.filename().string() + "." + std::to_string(ProcessId()) + "-" +
             std::to_string(counter++) + ".tmp");
    file_.Reset(CreateExclusive(name_.string()));
    if (file_.Get() >= 0) return;
    // A name in use is worth another try with the next counter value, up to 101 names in all;
    // other errors, such as a missing folder, would only repeat.
    if (errno != EEXIST || attempt == 100) throw EFCreateError(destination, SystemErrorText(errno));
  }
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> data;
  ReadWholeFile(path, data);
  return data;
}

void ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data) {
  // Emptied before anything can fail, so a caller that reuses its buffer does not find the
  // previous file's bytes after an exception. Its capacity is kept.
  data.clear();
  Descriptor file(OpenForReading(path));
  if (file.Get() < 0) throw EFOpenError(path, SystemErrorText(errno));
  const std::optional<std::uint64_t> size = FileSize(file.Get());
  if (!size) throw EFOpenError(path, SystemErrorText(EISDIR));

  try {
    if (*size > data.max_size()) throw std::length_error("file larger than memory");
    data.resize(static_cast<std::size_t>(*size));
  } catch (const std::bad_alloc&) {
    throw EStreamError(kStreamOutOfMemoryText);
  } catch (const std::length_error&) {
    throw EStreamError(kStreamOutOfMemoryText);
  }
  std::size_t filled = 0;
  // Reading ends at the size taken above: bytes appended meanwhile are left out, and a reported
  // size of 0 gives empty data without a read.
  while (filled < data.size()) {
    const long long got = ReadSome(file.Get(), data.data() + filled, data.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      data.clear();
      throw EReadError();
    }
    if (got == 0) break;  // the file shrank since its size was taken
    filled += static_cast<std::size_t>(got);
  }
  // Drops the zeros behind the last byte read: of 1000 bytes expected and 600 got, 600 remain.
  data.resize(filled);
}

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  const fs::path target(path);
  std::error_code statusError;
  // A missing destination is no error here: both tests below are then false and the file is
  // created.
  const fs::file_status status = fs::status(target, statusError);
  if (fs::is_directory(status)) throw EFCreateError(path, SystemErrorText(EISDIR));
  if (fs::exists(status)) {
    // A read-only output stays untouched even where the process may write
    // anyway (root), and a rename would replace it regardless of its mode.
    constexpr fs::perms kWriteBits =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // One write bit of the three is enough to go on: mode 0444 is refused, 0644 is not.
    if ((status.permissions() & kWriteBits) == fs::perms::none) {
      throw EFCreateError(path, SystemErrorText(EACCES));
    }
  }

  TemporaryFile temporary(path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const long long put =
        WriteSome(temporary.File().Get(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, since repeating it might go on for ever.
    if (put <= 0) throw EWriteError();
    written += static_cast<std::size_t>(put);
  }
  // Closing can still report a failed write, so it comes before the rename, while the old file is
  // in place. Windows would also refuse to rename the open file.
  if (!temporary.File().Close()) throw EWriteError();
  temporary.RenameTo(target, path);
}

}  // namespace quorvel::imageio

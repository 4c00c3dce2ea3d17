#include "core/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/errors.h"
#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using platform::CloseFile;

// Paths are UTF-8 everywhere; std::filesystem would take a narrow string in
// the ANSI code page on Windows.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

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
      fs::remove(PathOf(name_), ignored);
    }
  }
  Descriptor& File() { return file_; }
  void RenameTo(const fs::path& destination, const std::string& shownPath) {
    std::error_code error;
    fs::rename(PathOf(name_), destination, error);
    if (error) throw EFCreateError(shownPath, platform::ErrorCodeText(error));
    renamed_ = true;
  }

 private:
  std::string name_;
  Descriptor file_{-1};
  bool renamed_ = false;
};

TemporaryFile::TemporaryFile(const std::string& destination) {
  static std::atomic<unsigned> counter{0};
  const std::string fileName = FileNameOf(destination);
  const std::string folder = destination.substr(0, destination.size() - fileName.size());
  for (int attempt = 0;; ++attempt) {
    // Hidden, and named after the destination, so a leftover from a killed
    // process shows where it belongs.
    name_ = folder + "." + fileName + "." + std::to_string(platform::ProcessId()) + "-" +
            std::to_string(counter++) + ".tmp";
    file_.Reset(platform::CreateExclusive(name_));
    if (file_.Get() >= 0) return;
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
  data.clear();
  Descriptor file(platform::OpenForReading(path));
  if (file.Get() < 0) throw EFOpenError(path, SystemErrorText(errno));
  const std::optional<std::uint64_t> size = platform::FileSize(file.Get());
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
  while (filled < data.size()) {
    const long long got = platform::ReadSome(file.Get(), data.data() + filled, data.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      data.clear();
      throw EReadError();
    }
    if (got == 0) break;  // the file shrank since its size was taken
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
}

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  const fs::path target = PathOf(path);
  std::error_code statusError;
  const fs::file_status status = fs::status(target, statusError);
  if (fs::is_directory(status)) throw EFCreateError(path, SystemErrorText(EISDIR));
  if (fs::exists(status)) {
    // A read-only output stays untouched even where the process may write
    // anyway (root), and a rename would replace it regardless of its mode.
    constexpr fs::perms kWriteBits =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & kWriteBits) == fs::perms::none) {
      throw EFCreateError(path, SystemErrorText(EACCES));
    }
  }

  TemporaryFile temporary(path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const long long put =
        platform::WriteSome(temporary.File().Get(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw EWriteError();
    written += static_cast<std::size_t>(put);
  }
  if (!temporary.File().Close()) throw EWriteError();
  temporary.RenameTo(target, path);
}

}  // namespace quorvel

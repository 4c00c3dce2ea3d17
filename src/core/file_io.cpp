#include "core/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/errors.h"
#include "core/file_io_internal.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/platform/file_system.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporarySuffix = ".tmp";

using platform::CloseFile;
using platform::FileSystemPath;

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
  // Gives the file up without closing it.
  void Release() { fd_ = -1; }
  // Closes now and reports whether the system took the data.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return CloseFile(fd) == 0;
  }

 private:
  int fd_;
};

// A name beside the destination that no other writer picks: hidden, and
// named after the destination, so that a leftover shows where it belongs:
// ".NAME.PID-N.tmp".
std::string TemporaryNameFor(const std::string& destination) {
  static std::atomic<unsigned> counter{0};
  const std::string fileName = FileNameOf(destination);
  const std::string folder = destination.substr(0, destination.size() - fileName.size());
  return folder + "." + fileName + "." + std::to_string(platform::ProcessId()) + "-" +
         std::to_string(counter++) + std::string(kTemporarySuffix);
}

// The process that made name, when name is one TemporaryNameFor gives.
std::optional<int> TemporaryFileOwner(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return std::nullopt;
  name.remove_suffix(kTemporarySuffix.size());  // ".NAME.PID-N"
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < 2) return std::nullopt;  // NAME is not empty
  const std::string_view number = name.substr(dot + 1);
  int owner = 0;
  unsigned counter = 0;
  const auto [ownerEnd, ownerError] = std::from_chars(number.data(), number.data() + number.size(), owner);
  if (ownerError != std::errc() || owner <= 0 || ownerEnd == number.data() + number.size() || *ownerEnd != '-') {
    return std::nullopt;
  }
  const auto [counterEnd, counterError] = std::from_chars(ownerEnd + 1, number.data() + number.size(), counter);
  if (counterError != std::errc() || counterEnd != number.data() + number.size()) return std::nullopt;
  return owner;
}

// The file an output is written to before it takes the destination's place.
// Where the file system allows, it has no name until it is complete, so that
// not even a killed process leaves a piece of it behind; elsewhere it is a
// hidden file beside the destination, removed on every way out but a kill.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& destination, bool unnamedAllowed);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    file_.Reset(-1);
    if (!name_.empty() && !placed_) {
      std::error_code ignored;
      fs::remove(FileSystemPath(name_), ignored);
    }
  }
  int Get() const { return file_.Get(); }

  // Puts the complete file in the destination's place. Interrupts wait
  // meanwhile, so that none leaves a named temporary file behind.
  void PlaceAt(const std::string& destination, const std::function<void()>& beforePlacing) {
    platform::TInterruptsHeld held;
    if (beforePlacing) beforePlacing();
    if (name_.empty() && NameUnnamedFile(destination)) return;
    if (!file_.Close()) throw EWriteError(errno);
    std::error_code error;
    fs::rename(FileSystemPath(name_), FileSystemPath(destination), error);
    if (error) throw EFCreateError(destination, platform::ErrorCodeText(error));
    placed_ = true;
  }

 private:
  // Gives the unnamed file the destination's own name when nothing has it,
  // so that no moment exists in which a kill would leave it under another
  // name, and true; false with the file named hidden beside it when the
  // destination is there to be replaced.
  bool NameUnnamedFile(const std::string& destination) {
    if (platform::NameFile(file_.Get(), destination)) {
      if (!file_.Close()) {
        // Nothing was there before: what the system may not have taken goes.
        const int error = errno;
        std::error_code ignored;
        fs::remove(FileSystemPath(destination), ignored);
        throw EWriteError(error);
      }
      return true;
    }
    if (const int error = errno; error != EEXIST) throw EFCreateError(destination, error);
    name_ = TemporaryNameFor(destination);
    if (!platform::NameFile(file_.Get(), name_)) {
      const int error = errno;
      name_.clear();
      throw EFCreateError(destination, error);
    }
    return false;
  }

  Descriptor file_{-1};
  std::string name_;  // empty while the file has none
  bool placed_ = false;
};

TemporaryFile::TemporaryFile(const std::string& destination, bool unnamedAllowed) {
  const std::string fileName = FileNameOf(destination);
  if (unnamedAllowed) {
    file_.Reset(platform::CreateUnnamedFile(destination.substr(0, destination.size() - fileName.size())));
    if (file_.Get() >= 0) return;
  }
  for (int attempt = 0;; ++attempt) {
    name_ = TemporaryNameFor(destination);
    file_.Reset(platform::CreateExclusive(name_));
    if (file_.Get() >= 0) return;
    const int error = errno;
    name_.clear();
    if (error != EEXIST || attempt == 100) throw EFCreateError(destination, error);
  }
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> data;
  ReadWholeFile(path, data);
  return data;
}

void TFileReader::Open(const std::string& path) {
  Close();
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot even be opened; it is no picture either way. Windows
    // refuses to open a folder as "permission denied", which misleads.
    const auto type = platform::TypeOf(path);
    if (type && *type == platform::TFileType::ftOther) throw EFOpenError(path, kNotARegularFileText);
    if (type && *type == platform::TFileType::ftFolder) throw EFOpenError(path, SystemErrorText(EISDIR));
    throw EFOpenError(path, SystemErrorText(error));
  }
  Descriptor opened(fd);
  // A named pipe would wait for a writer for ever, a device never end.
  const platform::TFileStatus status = platform::StatusOf(fd);
  if (status.type == platform::TFileType::ftFolder) throw EFOpenError(path, SystemErrorText(EISDIR));
  if (status.type != platform::TFileType::ftRegular) throw EFOpenError(path, kNotARegularFileText);
  fd_ = fd;
  size_ = status.size;
  position_ = 0;
  opened.Release();
}

void TFileReader::Close() noexcept {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  size_ = 0;
  position_ = 0;
}

long long TFileReader::Read(void* buffer, std::size_t bytes) noexcept {
  for (;;) {
    const long long got = platform::ReadSome(fd_, buffer, bytes);
    if (got >= 0) position_ += static_cast<std::uint64_t>(got);
    if (got >= 0 || errno != EINTR) return got;
  }
}

long long TFileReader::ReadFully(void* buffer, std::size_t bytes) noexcept {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const long long got = Read(out + done, bytes - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

bool TFileReader::Seek(std::uint64_t offset) noexcept {
  if (platform::SeekFile(fd_, offset) != 0) return false;
  position_ = offset;
  return true;
}

namespace {

// Reads data.size() bytes from the file's current position, or as many as
// it still has (it may have shrunk since its size was taken): data ends
// with the last byte read. Throws EReadError, leaving data empty.
void FillFromFile(TFileReader& file, std::vector<std::uint8_t>& data) {
  const long long got = file.ReadFully(data.data(), data.size());
  if (got < 0) {
    const int error = errno;
    data.clear();
    throw EReadError(error);
  }
  data.resize(static_cast<std::size_t>(got));
}

}  // namespace

void ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data) {
  data.clear();
  TFileReader file;
  file.Open(path);
  try {
    if (file.Size() > data.max_size()) throw std::length_error("file larger than memory");
    data.resize(static_cast<std::size_t>(file.Size()));
  } catch (const std::bad_alloc&) {
    throw EStreamError(MessageText(TMessage::msMemoryStreamOutOfMemory));
  } catch (const std::length_error&) {
    throw EStreamError(MessageText(TMessage::msMemoryStreamOutOfMemory));
  }
  FillFromFile(file, data);
}

std::vector<std::uint8_t> ReadFileStart(const std::string& path, std::size_t byteCount) {
  TFileReader file;
  file.Open(path);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), byteCount)));
  FillFromFile(file, data);
  return data;
}

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                        const std::optional<TFileTime>& modified) {
  internal::WriteFileReplacing(path, bytes, modified, internal::TReplaceSteps{});
}

void RemoveLeftoverTemporaryFiles(const std::string& folder) {
  const std::string prefix = WithTrailingSeparator(folder);
  for (const TFolderEntry& entry : ListFolder(folder).entries) {
    const std::optional<int> owner = TemporaryFileOwner(entry.name);
    if (entry.isFolder || !owner || *owner == platform::ProcessId() || platform::ProcessIsRunning(*owner)) continue;
    std::error_code ignored;
    fs::remove(FileSystemPath(prefix + entry.name), ignored);
  }
}

namespace internal {

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                        const std::optional<TFileTime>& modified, const TReplaceSteps& steps) {
  std::error_code statusError;
  const fs::file_status status = fs::status(FileSystemPath(path), statusError);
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

  TemporaryFile temporary(path, steps.unnamedFiles);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const long long put = platform::WriteSome(temporary.Get(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing without saying why is a full disk.
    if (put <= 0) throw EWriteError(put < 0 ? errno : ENOSPC);
    written += static_cast<std::size_t>(put);
  }
  // On the open file, before it has any name: no output ever stands with
  // the time of writing.
  if (modified && !platform::SetModificationTime(temporary.Get(), *modified)) {
    throw EFCreateError(path, "its modification time cannot be set: " + SystemErrorText(errno));
  }
  temporary.PlaceAt(path, steps.beforePlacing);
}

}  // namespace internal

}  // namespace quorvel

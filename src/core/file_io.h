#pragma once
// Whole-file reading and loss-free writing: how picture files are read and
// outputs are written.

#include <cstdint>
#include <span>
#include <string>
#include <optional>
#include <vector>

#include "core/file_time.h"

namespace quorvel {

// The reason a file that is no regular file (a named pipe, a socket, a
// device) is not read.
inline constexpr const char* kNotARegularFileText = "not a regular file";

// A regular file open for reading, closed when the object goes or opens
// another. Only regular files are opened (after following links): anything
// else is refused before a byte is read, so that a named pipe cannot hang
// the caller nor a device feed it for ever.
class TFileReader {
 public:
  TFileReader() = default;
  ~TFileReader() { Close(); }
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Opens path, closing the file held before. Throws EFOpenError (cannot
  // open, a folder, or kNotARegularFileText) and EReadError (the system
  // cannot tell what the file is); nothing is open then.
  void Open(const std::string& path);
  void Close() noexcept;
  bool IsOpen() const { return fd_ >= 0; }
  // The file's size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Reads up to bytes from the current position and moves past them: how
  // many it read, 0 at the end, or -1 with the reason in errno.
  long long Read(void* buffer, std::size_t bytes) noexcept;
  // Reads bytes from the current position and moves past them, fewer only
  // where the file ends (what a library's read callback wants): how many it
  // read, or -1 with the reason in errno.
  long long ReadFully(void* buffer, std::size_t bytes) noexcept;
  // Where the next read begins, in bytes from the first.
  std::uint64_t Position() const { return position_; }
  // To offset bytes from the first byte (beyond the end too: reads there
  // give 0); false with the reason in errno, the position unchanged.
  bool Seek(std::uint64_t offset) noexcept;
  // Back to the first byte; false with the reason in errno.
  bool Rewind() noexcept { return Seek(0); }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// Reads the whole file into memory, opened as TFileReader opens it. Throws
// what TFileReader::Open throws, EReadError (a read failed, with the
// system's reason), EStreamError (no memory for it).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// The same into data, whose memory is reused when the file fits; data is
// left empty when it fails.
void ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data);

// The first byteCount bytes of the file (all of a shorter one), opened as
// TFileReader opens it. Throws what ReadWholeFile throws.
std::vector<std::uint8_t> ReadFileStart(const std::string& path, std::size_t byteCount);

// Writes bytes as the file at path, replacing one that is there. The bytes go
// to a new file that takes path's place only when complete, so a failure
// never leaves a truncated or half-replaced picture. Where the file system
// allows, that file has no name until it is complete and then gets path's
// own, so that not even a killed process leaves a piece of it behind; only
// a kill in the instant between naming it beside an old file and renaming
// it over that file leaves a hidden temporary file, which
// RemoveLeftoverTemporaryFiles clears. With modified, the file gets that
// modification time before it has any name, so it never stands there with
// the time of writing. An existing file without any write permission bit is
// refused even where the process could write it (root). Throws
// EFCreateError (cannot create or replace, or the time cannot be set),
// EWriteError (a write failed, with the system's reason:
// "Stream-Schreibfehler (No space left on device)"; the temporary file is
// removed).
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                        const std::optional<TFileTime>& modified = std::nullopt);

// Removes the temporary files of WriteFileReplacing that killed processes
// left in folder (not below it): files of its hidden naming pattern whose
// process has ended. Those of running processes and every other file stay;
// one that cannot be removed stays too. Throws nothing but std::bad_alloc.
void RemoveLeftoverTemporaryFiles(const std::string& folder);

}  // namespace quorvel

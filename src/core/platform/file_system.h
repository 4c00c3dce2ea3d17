#pragma once
// The file-system calls the program makes, named once for POSIX and Windows
// (file_system_posix.cpp, file_system_windows.cpp). Paths are UTF-8; on
// Windows they go to the wide calls, so names outside the ANSI code page
// work. Nothing here throws unless it says so.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_time.h"

namespace quorvel {

// Which folder a path names, independent of its spelling (links included).
struct TFolderId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const TFolderId&, const TFolderId&) = default;
  friend auto operator<=>(const TFolderId&, const TFolderId&) = default;
};

// The identity of the folder at path, following links; false when path is
// not a folder that can be examined.
bool FolderIdOf(const std::string& path, TFolderId& id);

struct TFolderEntry {
  std::string name;
  bool isFolder = false;  // links count as what they point to
};

struct TFolderListing {
  bool started = false;   // the folder could be opened; id is valid
  bool complete = false;  // every entry was read without error
  TFolderId id;
  std::vector<TFolderEntry> entries;  // in the file system's order, "." and ".." left out
};

// Lists the folder's entries in the order the file system gives them. A
// listing that fails part-way keeps the entries read before the failure.
TFolderListing ListFolder(const std::string& folder);

// Creates one folder level, like mkdir. True when the folder exists
// afterwards (made now or before); otherwise false with the system's text
// for the failure in reason.
bool CreateFolder(const std::string& path, std::string& reason);

// Whether files can be made in the folder at path, which exists: the
// system's own judgement (permissions, a read-only file system), made
// without leaving anything behind. False with the system's text in reason.
bool FolderTakesFiles(const std::string& path, std::string& reason);

// When the file at path was last modified, following links; nothing when it
// cannot be examined.
std::optional<TFileTime> ModificationTimeOf(const std::string& path);
// The size in bytes of the file at path, following links; nothing when it
// cannot be examined.
std::optional<std::uint64_t> FileSizeOf(const std::string& path);

namespace platform {

// Descriptor-level access for whole-file reading and writing. Failures
// return -1 (or a negative count) and leave the reason in errno. On Windows
// a file being read is shared with other readers only; POSIX has no such
// lock.
//
// Opens for reading without waiting for a writer: a named pipe or a device
// opens at once, so that the caller can look at what it is before reading.
int OpenForReading(const std::string& path);
// Creates a new file that must not exist yet, for writing only.
int CreateExclusive(const std::string& path);
long long ReadSome(int fd, void* buffer, std::size_t bytes);
// Moves the read position to offset bytes from the file's first byte: 0 to
// read a file kept open again, elsewhere for formats read out of order.
int SeekFile(int fd, std::uint64_t offset);
long long WriteSome(int fd, const void* buffer, std::size_t bytes);
int CloseFile(int fd);
// Sets the modification time of the file open for writing as fd, leaving
// its access time; later writes through fd would move it again.
bool SetModificationTime(int fd, const TFileTime& time);

enum class TFileType : std::uint8_t { ftRegular, ftFolder, ftOther };
struct TFileStatus {
  TFileType type = TFileType::ftOther;
  std::uint64_t size = 0;  // bytes, for a regular file
};
// What the open file is. Throws EReadError with the system's reason when
// the system cannot tell.
TFileStatus StatusOf(int fd);
// What the file at path is, following links; nothing when it cannot be
// examined.
std::optional<TFileType> TypeOf(const std::string& path);

// A file without a name in folder, open for writing, that vanishes with the
// process unless NameFile gives it one: even a killed process leaves nothing
// behind. -1 where the platform or the file system has no such files.
int CreateUnnamedFile(const std::string& folder);
// Gives the unnamed file open as fd the name path, which must not exist.
// False with errno when it cannot.
bool NameFile(int fd, const std::string& path);

// While one lives, the interrupts a user or the system sends to end the
// process (Ctrl-C, SIGTERM, SIGHUP) wait, and arrive when the last one ends:
// for steps that must not be cut in two. Per thread; does nothing on
// Windows.
class TInterruptsHeld {
 public:
  TInterruptsHeld();
  ~TInterruptsHeld();
  TInterruptsHeld(const TInterruptsHeld&) = delete;
  TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;

 private:
  alignas(16) unsigned char saved_[128];  // the thread's signal mask before
};

// The process's id, to make names no other process picks.
int ProcessId();
// Whether the process with that id is still there (also one the caller may
// not signal or open).
bool ProcessIsRunning(int processId);

// path as std::filesystem takes it. A narrow string would be read in the
// ANSI code page on Windows, and there a path longer than 260 characters
// gets the extended-length form that the system's calls accept.
std::filesystem::path FileSystemPath(const std::string& path);

// The system's text for an error of std::filesystem.
std::string ErrorCodeText(const std::error_code& error);

}  // namespace platform
}  // namespace quorvel

/*
 * Carries out the same file-system calls with the wide Windows functions and the C runtime's
 * descriptors. Paths pass through SystemPath on their way to the system, and names come back
 * through Narrow. Failures of the folder calls are read from GetLastError and put into words by
 * WindowsErrorText, whereas the descriptor calls report through errno, which SetModificationTime
 * fills in by hand. File times are converted between 100 ns ticks from 1601 and seconds from 1970.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/errors.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/platform/file_system.h"
#include "core/platform/wide_path_windows.h"

namespace quorvel {

namespace {

using platform::Narrow;
using platform::SystemPath;

// Lets the system allocate the text and frees it here. Inserts are ignored because some messages
// hold placeholders for which there are no arguments. Without a text, the result is the
// catalogue's unknown-error message and the number; the line end that system messages carry is cut
// off.
std::string WindowsErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? Narrow(text) : MessageText(TMessage::msUnknownError) + " " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

// FILETIME counts 100 ns from 1601-01-01, 11,644,473,600 seconds before 1970.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

}  // namespace

bool FolderIdOf(const std::string& path, TFolderId& id) {
  // Opening a folder needs backup semantics; links are followed.
  const HANDLE handle = CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // The open succeeds for plain files too, so the attribute decides. The handle is closed before
  // either result returns.
  const bool ok = GetFileInformationByHandle(handle, &info) != 0 &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  // The file index comes in two 32-bit halves, joined here into one number; the volume's serial
  // number tells equal indexes on different volumes apart.
  id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

TFolderListing ListFolder(const std::string& folder) {
  TFolderListing listing;
  // An empty folder is examined as the root, because WithTrailingSeparator turns it into the root
  // for the search below as well. The id is taken first, so a started listing has a valid one.
  if (!FolderIdOf(folder.empty() ? std::string(1, kPathSeparator) : folder, listing.id)) return listing;
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW(SystemPath(WithTrailingSeparator(folder) + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    // No entries at all (an empty drive root) is an empty folder, not a failure.
    listing.started = listing.complete = GetLastError() == ERROR_FILE_NOT_FOUND;
    return listing;
  }
  listing.started = true;
  do {
    std::string name = Narrow(entry.cFileName);
    // In a do loop, continue goes to the condition, so the next entry is still fetched.
    if (name == "." || name == "..") continue;
    listing.entries.push_back({std::move(name), (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &entry) != 0);
  // FindNextFileW returns 0 at the end and on an error alike. The code has to be read before
  // FindClose, which may change it.
  listing.complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return listing;
}

std::optional<TFileTime> ModificationTimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &info) == 0) return std::nullopt;
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
  // For example, 116,444,736,000,000,015 ticks are 11,644,473,600 seconds and 15 ticks, which
  // gives 0 seconds from 1970 and 1500 nanoseconds.
  return TFileTime{ticks / kTicksPerSecond - kSecondsFrom1601To1970,
                   static_cast<std::int32_t>(ticks % kTicksPerSecond * 100)};
}

std::optional<std::uint64_t> FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &info) == 0) return std::nullopt;
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool CreateFolder(const std::string& path, std::string& reason) {
  if (CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0) return true;
  // Kept before FolderIdOf makes calls of its own that may change it.
  const DWORD error = GetLastError();
  TFolderId existing;
  // Whatever the error was, a folder that is there now is enough, also one that another process
  // has just made.
  if (FolderIdOf(path, existing)) return true;
  reason = WindowsErrorText(error);
  return false;
}

bool FolderTakesFiles(const std::string& path, std::string& reason) {
  // Windows says whether a folder takes files only by taking one: a hidden
  // file that goes when its handle closes, also when the process is killed.
  const std::string probe = WithTrailingSeparator(path) + ".quorvel-probe-" + std::to_string(_getpid());
  const HANDLE file = CreateFileW(SystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    // Closing the only handle is what deletes the probe.
    CloseHandle(file);
    return true;
  }
  const DWORD error = GetLastError();
  // A probe of the same name left by nobody: the folder takes files.
  if (error == ERROR_FILE_EXISTS) return true;
  reason = WindowsErrorText(error);
  return false;
}

namespace platform {

int OpenForReading(const std::string& path) {
  int fd = -1;
  // On failure fd stays -1 and errno holds the reason. _SH_DENYWR lets others read the file but
  // not open it for writing meanwhile; _O_BINARY keeps line ends and Ctrl-Z as they are.
  _wsopen_s(&fd, SystemPath(path).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0);
  return fd;
}

int CreateExclusive(const std::string& path) {
  int fd = -1;
  // _O_EXCL refuses an existing name, and _SH_DENYRW keeps others out until the file is closed.
  // Without _S_IWRITE the new file would be left read-only.
  _wsopen_s(&fd, SystemPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
            _S_IREAD | _S_IWRITE);
  return fd;
}

long long ReadSome(int fd, void* buffer, std::size_t bytes) {
  // _read takes an unsigned count and returns an int, so one call asks for at most 1 GiB; a caller
  // wanting 3 GiB has to call again for the rest. WriteSome is limited likewise.
  return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(bytes, 1u << 30)));
}

int SeekFile(int fd, std::uint64_t offset) {
  // A larger offset would turn negative in the cast.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
    errno = EINVAL;
    return -1;
  }
  return _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0 ? -1 : 0;
}

long long WriteSome(int fd, const void* buffer, std::size_t bytes) {
  return _write(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(bytes, 1u << 30)));
}

int CloseFile(int fd) { return _close(fd); }

bool SetModificationTime(int fd, const TFileTime& time) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  // Times before 1601 cannot be kept; they become its first moment.
  const std::int64_t ticks =
      std::max<std::int64_t>(0, (time.seconds + kSecondsFrom1601To1970) * kTicksPerSecond + time.nanoseconds / 100);
  // FILETIME holds the ticks as two 32-bit halves, the low one first.
  const FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  // The null pointers leave the creation and access times as they are.
  if (SetFileTime(handle, nullptr, nullptr, &written) != 0) return true;
  // SetFileTime doesn't set errno, where callers look, so its error is translated: denied access
  // to EACCES, the rest to EIO.
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

namespace {

TFileType TypeOfMode(unsigned short mode) {
  if ((mode & _S_IFREG) != 0) return TFileType::ftRegular;
  if ((mode & _S_IFDIR) != 0) return TFileType::ftFolder;
  return TFileType::ftOther;
}

}  // namespace

TFileStatus StatusOf(int fd) {
  struct _stat64 info {};
  // The 64-bit variant keeps sizes above 2 GiB whole.
  if (_fstat64(fd, &info) != 0) throw EReadError(errno);
  return {TypeOfMode(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<TFileType> TypeOf(const std::string& path) {
  struct _stat64 info {};
  if (_wstat64(SystemPath(path).c_str(), &info) != 0) return std::nullopt;
  return TypeOfMode(info.st_mode);
}

int CreateUnnamedFile(const std::string&) {
  // Fails on each call, so a caller needs a way through a named file, such as CreateExclusive.
  errno = ENOSYS;
  return -1;
}

bool NameFile(int, const std::string&) {
  errno = ENOSYS;
  return false;
}

// No mask is saved here; the bytes are only zeroed.
TInterruptsHeld::TInterruptsHeld() : saved_{} {}
TInterruptsHeld::~TInterruptsHeld() = default;

int ProcessId() { return _getpid(); }

bool ProcessIsRunning(int processId) {
  // SYNCHRONIZE is the right that the wait below needs. Being refused it still proves that the
  // process is there.
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // An ended process can still be opened while someone holds a handle to it, so opening alone
  // proves nothing. Its handle is signalled once it has ended; a wait of 0 ms that times out
  // therefore means it is running.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

std::filesystem::path FileSystemPath(const std::string& path) { return SystemPath(path); }

std::string ErrorCodeText(const std::error_code& error) { return error.message(); }

}  // namespace platform
}  // namespace quorvel

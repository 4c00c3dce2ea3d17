/*
 * Cuts path text into its parts and makes the file-system calls for folder identity, listing and
 * creation. The text functions work on bytes and never touch the disk. The file-system functions
 * exist twice, for Windows and for POSIX, with the same signatures, so a change to one side
 * usually needs its match on the other. Failures of the system calls come back as false or as
 * flags in the listing. On Windows, text passes through Wide on its way to the system and through
 * Narrow on its way back.
 */
#include "convert/paths.h"

#include <cerrno>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "resample/errors.h"

namespace quorvel {

namespace {

bool IsSeparator(char c) {
#if defined(_WIN32)
  // The colon ends a drive prefix, so "C:a.jpg" has the file name "a.jpg".
  return c == kPathSeparator || c == ':';
#else
  return c == kPathSeparator;
#endif
}

// Bytes outside a to z, those of multi-byte UTF-8 letters among them, pass unchanged whatever the
// locale.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

#if !defined(_WIN32)
// An inode number is unique only within its device, so both are needed.
TFolderId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Closes the listing on every way out.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
  ~DirectoryHandle() {
    // The handle is null when opendir failed, and closedir must not be given that.
    if (dir_ != nullptr) closedir(dir_);
  }
  // A copy would close the same listing twice.
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

#endif

}  // namespace

std::string WithTrailingSeparator(const std::string& folder) {
  // The empty test comes first because back() needs at least one character.
  if (!folder.empty() && folder.back() == kPathSeparator) return folder;
  return folder + kPathSeparator;
}

// Walks back from the end to the nearest separator; a path that ends with one gives an empty name.
std::string FileNameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string ExtensionOf(const std::string& path) {
  // Looking in the name alone keeps a dot in a folder from counting: "a.b/photo" has no extension,
  // and "x.tar.gz" has ".gz".
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] within range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

#if defined(_WIN32)
// Paths are UTF-8; the wide file-system calls take them as UTF-16 so that
// names outside the ANSI code page work.
namespace {

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The -1 makes the length include the terminator: 1 means empty text and 0 a failure.
  if (length <= 1) return {};
  // For "ab" the length is 3 and the string gets 2 characters; the second call's terminator lands
  // on the string's own.
  std::string utf8(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string WindowsErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so LocalFree has to release it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure the text pointer is still null, which LocalFree accepts.
  std::string message = length > 0 ? Narrow(text) : "Systemfehler " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

}  // namespace

bool FolderIdOf(const std::string& path, TFolderId& id) {
  // Opening a folder needs backup semantics; links are followed.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // Backup semantics open plain files as well, so the attribute decides whether this is a folder.
  const bool ok = GetFileInformationByHandle(handle, &info) != 0 &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
  // and low 5 give 4294967301.
  id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

TFolderListing ListFolder(const std::string& folder) {
  TFolderListing listing;
  // An empty name stands for the root here, matching what WithTrailingSeparator makes of it below.
  if (!FolderIdOf(folder.empty() ? std::string(1, kPathSeparator) : folder, listing.id)) return listing;
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW(Wide(WithTrailingSeparator(folder) + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    // No entries at all (an empty drive root) is an empty folder, not a failure.
    listing.started = listing.complete = GetLastError() == ERROR_FILE_NOT_FOUND;
    return listing;
  }
  listing.started = true;
  do {
    std::string name = Narrow(entry.cFileName);
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (name == "." || name == "..") continue;
    listing.entries.push_back({std::move(name), (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &entry) != 0);
  // Read before FindClose, which may change the last error.
  listing.complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return listing;
}

bool CreateFolder(const std::string& path, std::string& reason) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr) != 0) return true;
  // Kept at once, as the calls inside FolderIdOf can overwrite it.
  const DWORD error = GetLastError();
  TFolderId existing;
  // Checking after the attempt also accepts a folder that another process made in the meantime; a
  // plain file of that name still fails.
  if (FolderIdOf(path, existing)) return true;
  reason = WindowsErrorText(error);
  return false;
}

#else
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
  // Asking the open handle, not the path, ties the identity to the very folder being listed.
  if (fstat(dirfd(dir.get()), &folderInfo) != 0) return listing;
  listing.started = true;
  listing.id = IdOf(folderInfo);

  const std::string prefix = WithTrailingSeparator(folder);
  for (;;) {
    // readdir returns null both at the end and on an error. Only errno tells them apart, and the
    // stat below may have set it in an earlier round.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      listing.complete = errno == 0;
      return listing;
    }
    // Copied, because the next readdir may reuse the entry's storage.
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = false;
#if defined(_DIRENT_HAVE_D_TYPE)
    // A known type saves a stat per entry; a link or an unknown type needs one.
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
  // Saved before stat can change errno, so the reason tells why mkdir failed.
  const int error = errno;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  reason = SystemErrorText(error);
  return false;
}

#endif

}  // namespace quorvel

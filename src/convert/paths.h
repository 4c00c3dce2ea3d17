#pragma once
// Path text and the few file-system calls the conversion job makes. Paths
// are UTF-8 strings with the platform's own separator; everything that
// depends on the platform lives here and in paths.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder the run writes into, below the folder it converts.
inline constexpr std::string_view kOutputFolderName = "downsampeled";

// folder with one separator appended unless it already ends with one. The
// empty string gives the separator alone (the root folder).
std::string WithTrailingSeparator(const std::string& folder);

// The text after the last separator (or ':' on Windows): the name with its
// extension.
std::string FileNameOf(const std::string& path);

// The text from the last '.' of the file name to the end, or empty when the
// file name has no '.'.
std::string ExtensionOf(const std::string& path);

// Equal when the ASCII letters a to z are taken without case; every other
// byte must be equal as it stands.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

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

}  // namespace quorvel

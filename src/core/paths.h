#pragma once
// Path text. Paths are UTF-8 strings with the platform's own separator; these
// functions only look at the text and never ask the file system.

#include <string>
#include <string_view>

namespace quorvel {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether c separates folders: kPathSeparator, and on Windows '/' as well,
// which the system takes alike.
inline bool IsPathSeparator(char c) {
#if defined(_WIN32)
  return c == kPathSeparator || c == '/';
#else
  return c == kPathSeparator;
#endif
}

// folder with one separator appended unless it already ends with one. The
// empty string gives the separator alone (the root folder).
std::string WithTrailingSeparator(const std::string& folder);

// path as seen from folder, as the user reads it in a list: the text after
// folder and its separator ("s/t/x.jpg"), or path itself when it does not
// begin there.
std::string PathFromFolder(const std::string& folder, const std::string& path);

// folder without the separators it ends with, unless they name a root ("/",
// and on Windows "C:\"), so that paths built from it get single separators.
std::string WithoutTrailingSeparators(std::string folder);

// Whether path names one folder or file from any working folder: it
// begins at the root ("/"); on Windows at a drive's root ("C:\", "C:/")
// or a server's share ("\\server\share").
bool IsFullPath(std::string_view path);

// The text after the last separator (or ':' on Windows): the name with its
// extension.
std::string FileNameOf(const std::string& path);

// The text up to and including the last separator (or ':' on Windows):
// the folder, empty when path is a bare name.
std::string FolderPartOf(const std::string& path);

// The text from the last '.' of the file name to the end, or empty when the
// file name has no '.'.
std::string ExtensionOf(const std::string& path);

// c with a to z made A to Z; every other byte as it is. File names and masks
// are compared this way: other letters keep their case.
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// text with a to z made A to Z: a key under which names that differ only
// in the case of those letters are one.
std::string AsciiUppercase(std::string_view text);

}  // namespace quorvel

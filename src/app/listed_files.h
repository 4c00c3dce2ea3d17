#pragma once
// The list of files --files-from names: read, split into names, and each
// name placed below the FOLDER being converted.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The names a list holds: one a line, a '\r' before the line's end dropped
// (lists made on Windows), or with nulSeparated one per NUL-ended run of
// bytes (find -print0, xargs -0), where any other byte belongs to the name.
// Empty names are passed over.
std::vector<std::string> NamesInList(std::string_view text, bool nulSeparated);

// Makes each of names a path below folder as the run spells its files
// (folder, its separator, the rest): a name that begins so stays as it is;
// one given another way (relative to the working folder, absolute,
// through "." and "..") is compared and rewritten as an absolute path,
// lexically, links not followed. Gives why the first name that lies outside
// folder cannot be converted, or empty when none does.
std::string PlaceBelow(const std::string& folder, std::vector<std::string>& names);

}  // namespace quorvel

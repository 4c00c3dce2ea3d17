#pragma once
// Finding the picture files below a folder.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_system.h"

namespace quorvel {

// Full paths of the files below folder (at any depth) whose names match one
// of the ";"-separated masks. A path is folder, one separator unless folder
// ends with one (the empty folder is the root), the sub-folders on the way
// and the name. A folder's own files come before its sub-folders' (depth
// first, in the file system's listing order, unsorted); folders whose name
// begins with "." are passed over; links to folders are followed, but no
// folder is visited twice, so a link to a parent cannot loop. A folder that
// cannot be listed ends the whole walk silently with what was found so far.
// Throws nothing but std::bad_alloc.
std::vector<std::string> GetFileList(const std::string& folder, const std::string& masks);

// The same walk over another listing than the file system's (for tests).
using TFolderLister = std::function<TFolderListing(const std::string& folder)>;
std::vector<std::string> GetFileList(const std::string& folder, const std::string& masks,
                                     const TFolderLister& listFolder);

// True when the whole name fits the mask: "*" stands for any run of
// characters (also none), "?" for one character (one UTF-8 sequence); other
// characters are compared with the ASCII letters a to z taken without case.
// An empty mask matches nothing.
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace quorvel

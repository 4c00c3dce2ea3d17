#pragma once
// Finding the picture files below a folder.

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// Full paths of the files below folder (at any depth) whose names match one
// of the ";"-separated masks ("*" any run, "?" one character, ASCII letters
// compared without case). A folder's own files come before its sub-folders'
// (depth first, in the file system's listing order, unsorted); folders whose
// name begins with "." are passed over; no folder is visited twice. A folder
// that cannot be listed ends the walk silently with what was found so far.
// processPendingMessages, when given, runs once after the walk.
std::vector<std::string> GetFileList(const std::string& folder, const std::string& masks,
                                     const std::function<void()>& processPendingMessages = {});

}  // namespace quorvel

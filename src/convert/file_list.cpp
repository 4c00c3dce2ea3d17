#include "convert/file_list.h"

#include <set>

#include "core/paths.h"

namespace quorvel {

namespace {

// Index just past the UTF-8 sequence starting at i (a stray continuation
// byte counts as a character of its own).
std::size_t NextCharacter(std::string_view text, std::size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

std::vector<std::string> SplitMasks(const std::string& masks) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = masks.find(';', start);
    pieces.push_back(masks.substr(start, end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

bool MatchesAny(std::string_view name, const std::vector<std::string>& masks) {
  for (const std::string& mask : masks) {
    if (MatchesMask(name, mask)) return true;
  }
  return false;
}

struct TWalkFrame {
  std::vector<std::string> subFolders;  // each ends with the separator
  std::size_t next = 0;
};

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  std::size_t n = 0;
  std::size_t m = 0;
  // Where the last "*" was and how much of the name it has taken: on a
  // mismatch it takes one character more and matching resumes behind it.
  std::size_t starMask = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n = NextCharacter(name, n);
    } else if (m < mask.size() && AsciiUpper(mask[m]) == AsciiUpper(name[n])) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      starName = NextCharacter(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<std::string> GetFileList(const std::string& folder, const std::string& masks) {
  return GetFileList(folder, masks, &ListFolder);
}

std::vector<std::string> GetFileList(const std::string& folder, const std::string& masks,
                                     const TFolderLister& listFolder) {
  const std::vector<std::string> maskList = SplitMasks(masks);
  std::vector<std::string> found;
  std::set<TFolderId> visited;
  // Frames of the folders whose sub-folders are still being walked. The walk
  // is iterative so that a deep tree cannot exhaust the stack.
  std::vector<TWalkFrame> pending;

  // Lists one folder: takes its matching files at once and pushes a frame
  // with its sub-folders. False when the listing failed, which ends the walk.
  auto visit = [&](const std::string& dir) {
    TFolderListing listing = listFolder(dir);
    TWalkFrame frame;
    if (!listing.started || visited.insert(listing.id).second) {
      for (TFolderEntry& entry : listing.entries) {
        if (entry.isFolder) {
          // "." and ".." and folders such as .git are passed over with all below them.
          if (!entry.name.empty() && !entry.name.starts_with('.')) {
            frame.subFolders.push_back(dir + entry.name + kPathSeparator);
          }
        } else if (MatchesAny(entry.name, maskList)) {
          found.push_back(dir + entry.name);
        }
      }
    } else {
      listing.complete = true;  // seen before: passed over, not a failure
    }
    pending.push_back(std::move(frame));
    return listing.complete;
  };

  bool walking = visit(WithTrailingSeparator(folder));
  while (walking && !pending.empty()) {
    TWalkFrame& top = pending.back();
    if (top.next == top.subFolders.size()) {
      pending.pop_back();
      continue;
    }
    const std::string subFolder = std::move(top.subFolders[top.next++]);
    walking = visit(subFolder);
  }

  return found;
}

}  // namespace quorvel

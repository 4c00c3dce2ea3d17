#include "convert/file_list.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <map>

#include "convert/picture_formats.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using quorvel::test::Native;
using quorvel::test::TempFolder;
using Paths = std::vector<std::string>;

// Paths written with '/', in the platform's spelling.
Paths NativePaths(std::initializer_list<const char*> paths) {
  Paths native;
  for (const char* path : paths) native.push_back(Native(path));
  return native;
}

const std::string kMasks = PictureMasks();

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
};
const MaskCase kMaskCases[] = {
    {"a.JPG", "*.jpg", true},
    {"photo.Jpeg", "*.jpeg", true},
    {"SCAN.IMG", "*.img", true},
    {".jpg", "*.jpg", true},           // "*" also matches an empty run
    {"x.jpg.txt", "*.jpg", false},     // the whole name must fit
    {"a.jpg.jpg", "*.jpg", true},      // the first ".jpg" is not the end
    {"jpg", "*.jpg", false},
    {"abcbcd", "a*bcd", true},
    {"abc", "a?c", true},
    {"a\xC3\xA9" "c", "a?c", true},    // "?" is one character, not one byte
    {"ac", "a?c", false},
    {"\xC3\xA9.JPG", "\xC3\xA9.jpg", true},
    {"\xC3\x89.jpg", "\xC3\xA9.jpg", false},  // only a to z are folded: not É/é
    {"a.jpg", "", false},              // an empty mask matches nothing
    {"anything", "*", true},
};

TEST(MatchesMask, FollowsTheWildcardsAndAsciiCaseRules) {
  for (const MaskCase& c : kMaskCases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

// A walk over a made-up listing: entries come in the order given (not
// sorted), and folders can fail or share an identity.
class FakeListing {
 public:
  void Add(const std::string& folder, std::vector<TFolderEntry> entries, std::uint64_t id,
           bool complete = true) {
    TFolderListing listing;
    listing.started = true;
    listing.complete = complete;
    listing.id = {1, id};
    listing.entries = std::move(entries);
    folders_[Native(folder)] = std::move(listing);
  }
  TFolderLister Lister() {
    return [this](const std::string& folder) {
      listed.push_back(folder);
      const auto it = folders_.find(folder);
      return it == folders_.end() ? TFolderListing{} : it->second;
    };
  }
  Paths listed;

 private:
  std::map<std::string, TFolderListing> folders_;
};

TFolderEntry File(const char* name) { return {name, false}; }
TFolderEntry Folder(const char* name) { return {name, true}; }

TEST(GetFileList, KeepsListingOrderAndWalksDepthFirst) {
  FakeListing fs;
  fs.Add("r/", {File("z.jpg"), Folder("b"), File("a.bmp"), Folder("a"), File("m.txt")}, 1);
  fs.Add("r/b/", {Folder("deep"), File("y.img")}, 2);
  fs.Add("r/b/deep/", {File("x.JPEG")}, 3);
  fs.Add("r/a/", {File("w.jpg")}, 4);
  const Paths found = GetFileList("r", kMasks, fs.Lister());
  EXPECT_EQ(found, NativePaths({"r/z.jpg", "r/a.bmp", "r/b/y.img", "r/b/deep/x.JPEG", "r/a/w.jpg"}));
}

TEST(GetFileList, SplitsMasksWithoutTrimming) {
  FakeListing fs;
  fs.Add("r/", {File("a.jpg"), File("b.bmp"), File("c.img")}, 1);
  EXPECT_EQ(GetFileList("r", "*.jpg; *.bmp;;*.IMG", fs.Lister()), NativePaths({"r/a.jpg", "r/c.img"}));
}

TEST(GetFileList, FailedListingEndsTheWholeWalk) {
  FakeListing fs;
  fs.Add("r/", {File("a.jpg"), Folder("s1"), Folder("s2"), File("b.jpg")}, 1);
  fs.Add("r/s1/", {File("c.jpg"), Folder("inner")}, 2, /*complete=*/false);
  fs.Add("r/s1/inner/", {File("d.jpg")}, 3);
  fs.Add("r/s2/", {File("e.jpg")}, 4);
  const Paths found = GetFileList("r", kMasks, fs.Lister());
  // What s1 listed before it failed stays; nothing after it is visited.
  EXPECT_EQ(found, NativePaths({"r/a.jpg", "r/b.jpg", "r/s1/c.jpg"}));
  EXPECT_EQ(fs.listed, NativePaths({"r/", "r/s1/"}));
}

TEST(GetFileList, FolderSeenBeforeIsPassedOverNotFailed) {
  FakeListing fs;
  fs.Add("r/", {Folder("loop"), Folder("next")}, 1);
  fs.Add("r/loop/", {File("again.jpg"), Folder("loop")}, 1);  // a link back to r
  fs.Add("r/next/", {File("n.jpg")}, 2);
  EXPECT_EQ(GetFileList("r", kMasks, fs.Lister()), NativePaths({"r/next/n.jpg"}));
}

TEST(GetFileList, EmptyFolderNameStartsAtTheRoot) {
  FakeListing fs;
  fs.Add("/", {File("top.jpg")}, 1);
  EXPECT_EQ(GetFileList("", kMasks, fs.Lister()), NativePaths({"/top.jpg"}));
}

TEST(GetFileList, WalksARealFolderTree) {
  TempFolder root;
  root.WriteFile("a.JPG");
  root.WriteFile("b.txt");
  root.WriteFile("x.jpg.txt");
  root.WriteFile(".jpg");
  root.WriteFile("sub/c.jpeg");
  root.WriteFile("sub/deeper/e.bmp");
  root.WriteFile(".cache/d.jpg");
  root.MakeFolder("folder.jpg");  // a folder is never a picture
  Paths found = GetFileList(root.Path(), kMasks);
  // The start folder's own files first (in listing order), then sub.
  ASSERT_EQ(found.size(), 4u);
  const Paths own(found.begin(), found.begin() + 2);
  EXPECT_TRUE(own == (Paths{root / "a.JPG", root / ".jpg"}) || own == (Paths{root / ".jpg", root / "a.JPG"}));
  EXPECT_EQ(found[2], root / "sub/c.jpeg");
  EXPECT_EQ(found[3], root / "sub/deeper/e.bmp");

  // A trailing separator does not double it.
  EXPECT_EQ(GetFileList(root / "sub/", kMasks), (Paths{root / "sub/c.jpeg", root / "sub/deeper/e.bmp"}));
}

TEST(GetFileList, MissingFolderOrFileGivesEmptyList) {
  TempFolder root;
  const std::string file = root.WriteFile("a.jpg");
  EXPECT_TRUE(GetFileList(root / "missing", kMasks).empty());
  EXPECT_TRUE(GetFileList(file, kMasks).empty());
}

#if !defined(_WIN32)  // links need privileges on Windows
TEST(GetFileList, FollowsLinkedFoldersOnceAndNeverLoops) {
  TempFolder root;
  root.WriteFile("a.jpg");
  root.WriteFile("real/b.jpg");
  ASSERT_EQ(symlink("..", (root / "real/up").c_str()), 0);
  ASSERT_EQ(symlink(root.Path().c_str(), (root / "real/self").c_str()), 0);
  ASSERT_EQ(symlink("missing.jpg", (root / "dangling.jpg").c_str()), 0);
  TempFolder other;
  other.WriteFile("c.jpg");
  ASSERT_EQ(symlink(other.Path().c_str(), (root / "elsewhere").c_str()), 0);

  Paths found = GetFileList(root.Path(), kMasks);
  std::sort(found.begin(), found.end());
  const std::string r = root.Path();
  // The dangling link is a file with a matching name (loading it fails later).
  EXPECT_EQ(found, (Paths{r + "/a.jpg", r + "/dangling.jpg", r + "/elsewhere/c.jpg", r + "/real/b.jpg"}));
}
#endif

}  // namespace
}  // namespace quorvel

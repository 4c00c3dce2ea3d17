#include "convert/picture_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/file_list.h"
#include "convert/conversion.h"
#include "convert/picture_job.h"
#include "core/paths.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

struct NameCase {
  const char* name;
  const char* format;  // nullptr: no format, so the walk passes it over
};
const NameCase kNameCases[] = {
    {"a.JPG", "jpeg"},
    {"photo.Jpeg", "jpeg"},
    {"SCAN.IMG", "jpeg"},
    {".jpg", "jpeg"},            // "*" also matches an empty run
    {"a.bmp.jpg", "jpeg"},       // the last ending counts
    {"\xC3\x89T\xC3\x89.jPg", "jpeg"},
    {"photo.BMP", "bmp"},
    {"Screenshot.PNG", "png"},
    {"IMG_0001.HEIC", "heic"},
    {"anim.gif", "gif"},         // found to be counted, not read
    {"DSC_0001.NEF", "raw"},
    {"_MG_0001.cr2", "raw"},
    {"x.jpg.txt", nullptr},
    {"jpg", nullptr},
    {"a.jpe", nullptr},
    {"a.jpg ", nullptr},
    {"a.b\xC3\x9C" "p", nullptr},  // only a to z are folded
    {"notes.txt", nullptr},
};

// The walk and the choice of reader read the same table: every name the
// walk lists has a format, and the walk lists every name that has one.
TEST(PictureFormats, WalkListsExactlyTheNamesThatHaveAFormat) {
  TFolderListing listing;
  listing.started = true;
  listing.complete = true;
  std::vector<std::string> listed;
  for (const NameCase& c : kNameCases) {
    listing.entries.push_back({c.name, false});
    if (c.format != nullptr) listed.push_back("r" + std::string(1, kPathSeparator) + c.name);
  }
  const auto lister = [&](const std::string& folder) {
    return folder == "r" + std::string(1, kPathSeparator) ? listing : TFolderListing{};
  };
  EXPECT_EQ(GetFileList("r", PictureMasks(), lister), listed);
  for (const NameCase& c : kNameCases) {
    const TPictureFormat* format = PictureFormatOf("r/" + std::string(c.name));
    EXPECT_EQ(format != nullptr ? std::string(format->name) : "(none)",
              c.format != nullptr ? c.format : "(none)")
        << c.name;
  }
}

// The walk finds the formats chosen and those never read; these are counted
// by extension, whatever the case of their letters, and never converted.
TEST(PictureFormats, FilesNotReadAreCountedByExtension) {
  test::TempFolder folder;
  for (const char* name : {"a.JPG", "b.png", "c.gif", "d.CR2", "e.cr2", "sub/f.NEF", "g.txt"}) {
    test::MakeParentFolder(folder / name);
    test::WriteBytes(folder / name, {});
  }
  const std::vector<TExtensionCount> notRead = {{".CR2", 2}, {".gif", 1}, {".NEF", 1}};
  TFoundFiles found = FindPictures(folder.Path(), OutputFolderOf(folder.Path()), DefaultFormats());
  std::sort(found.pictures.begin(), found.pictures.end());
  EXPECT_EQ(found.pictures, (std::vector<std::string>{folder / "a.JPG", folder / "b.png"}));
  EXPECT_EQ(found.notRead.size(), 3u);
  // Which spelling a group shows depends on the listing's order.
  for (std::size_t i = 0; i < std::min(found.notRead.size(), notRead.size()); ++i) {
    EXPECT_EQ(AsciiUppercase(found.notRead[i].extension), AsciiUppercase(notRead[i].extension)) << i;
    EXPECT_EQ(found.notRead[i].count, notRead[i].count) << found.notRead[i].extension;
  }
  // Each with its files, the first few of them.
  if (found.notRead.size() == 3u) {
    std::vector<std::string> raw = found.notRead[0].firstPaths;
    std::sort(raw.begin(), raw.end());
    EXPECT_EQ(raw, (std::vector<std::string>{folder / "d.CR2", folder / "e.cr2"}));
    EXPECT_EQ(found.notRead[2].firstPaths, std::vector<std::string>{folder / "sub/f.NEF"});
  }
  // A format left out is neither converted nor counted.
  found = FindPictures(folder.Path(), OutputFolderOf(folder.Path()), FormatSetOf(*PictureFormatNamed("jpeg")));
  EXPECT_EQ(found.pictures, (std::vector<std::string>{folder / "a.JPG"}));
  EXPECT_EQ(found.notRead.size(), 3u);
}

// A file is read as what its first bytes show, whatever its name says; a
// file that shows no format is left to the reader of its name's format,
// which says what is wrong.
TEST(PictureFormats, FirstBytesChooseTheReader) {
  test::TempFolder folder;
  const std::vector<std::uint8_t> png = test::ReadBytes(QUORVEL_TEST_DATA_DIR "/png/rgb8.png");
  test::WriteBytes(folder / "png-named.jpg", png);
  test::WriteJpeg(folder / "jpeg-named.png", 8, 4);
  test::WriteBytes(folder / "text-named.png", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
  test::WriteBytes(folder / "text-named.jpg", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
  const struct {
    const char* name;
    const char* format;  // nullptr: not loaded
    const char* reason;
  } cases[] = {
      {"png-named.jpg", "png", ""},
      {"jpeg-named.png", "jpeg", ""},
      {"text-named.png", nullptr, "no PNG signature"},
      {"text-named.jpg", nullptr, "JPEG-Fehler #53 (Not a JPEG file: starts with 0x68 0x65)"},
  };
  TPictureSlot slot;
  for (const auto& c : cases) {
    LoadPicture(slot, folder / c.name);
    if (c.format != nullptr) {
      ASSERT_EQ(slot.state, TPictureState::psLoaded) << c.name << ": " << slot.skipReason;
      EXPECT_EQ(slot.format->name, c.format) << c.name;
    } else {
      EXPECT_EQ(slot.state, TPictureState::psUnreadable) << c.name;
      EXPECT_NE(slot.skipReason.find(c.reason), std::string::npos) << c.name << ": " << slot.skipReason;
    }
  }
}

// A caller that hands LoadPicture a name no format has gets the file
// skipped with a reason, not read by a guessed reader.
TEST(PictureFormats, NameWithoutFormatIsSkippedWithItsReason) {
  TPictureSlot slot;
  LoadPicture(slot, "r/notes.txt");
  EXPECT_EQ(slot.state, TPictureState::psUnreadable);
  EXPECT_EQ(slot.skipReason, "no picture format has this name's extension");
}

}  // namespace
}  // namespace quorvel

#include "convert/picture_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/file_list.h"
#include "convert/picture_job.h"
#include "imageio/bitmap_file.h"
#include "imageio/jpeg_reader.h"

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
    if (c.format != nullptr) listed.push_back("r/" + std::string(c.name));
  }
  const auto lister = [&](const std::string& folder) { return folder == "r/" ? listing : TFolderListing{}; };
  EXPECT_EQ(GetFileList("r", PictureMasks(), {}, lister), listed);
  for (const NameCase& c : kNameCases) {
    const TPictureFormat* format = PictureFormatOf("r/" + std::string(c.name));
    EXPECT_EQ(format != nullptr ? std::string(format->name) : "(none)",
              c.format != nullptr ? c.format : "(none)")
        << c.name;
  }
}

TEST(PictureFormats, EachFormatGoesToItsReader) {
  EXPECT_EQ(PictureFormatOf("a/b.jpeg")->reader.make, &MakeJpegReader);
  EXPECT_EQ(PictureFormatOf("a/b.bmp")->reader.make, &MakeBitmapReader);
}

// A caller that hands LoadPicture a name no format has gets the file
// skipped with a reason, not read by a guessed reader.
TEST(PictureFormats, NameWithoutFormatIsSkippedWithItsReason) {
  TPictureSlot slot;
  LoadPicture(slot, "r/notes.txt");
  EXPECT_EQ(slot.state, TPictureState::psUnreadable);
  EXPECT_EQ(slot.skipReason, kNoFormatReason);
}

}  // namespace
}  // namespace quorvel

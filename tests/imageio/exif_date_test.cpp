#include "imageio/exif_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/tiff_builder.h"

namespace quorvel {
namespace {

using test::TiffBuilder;

// Exif of IFD0 with a pointer to an Exif directory holding entries.
std::vector<std::uint8_t> ExifWith(bool bigEndian, const std::vector<TiffBuilder::Entry>& entries) {
  TiffBuilder exif(bigEndian);
  const std::uint32_t ifd0 = exif.Directory({exif.Short(0x0112, 1), exif.Long(0x8769, 0)});
  exif.Set32(TiffBuilder::ValueField(ifd0, 1), static_cast<std::uint32_t>(exif.Size()));
  exif.Directory(entries);
  return exif.Data();
}

TEST(ExifDateTaken, ComesFromTheOriginalElseTheDigitizedDate) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const TiffBuilder b(bigEndian);
    const auto original = b.Ascii(0x9003, "2021:07:14 18:30:05");
    const auto digitized = b.Ascii(0x9004, "2020:01:02 03:04:05");
    EXPECT_EQ(ReadExifDateTaken(ExifWith(bigEndian, {original, digitized})), "2021-07-14");
    EXPECT_EQ(ReadExifDateTaken(ExifWith(bigEndian, {digitized})), "2020-01-02");
    // A clock never set, and dates that are none, give way to the next.
    EXPECT_EQ(ReadExifDateTaken(ExifWith(bigEndian, {b.Ascii(0x9003, "0000:00:00 00:00:00"), digitized})),
              "2020-01-02");
    for (const char* wrong : {"2021:13:01 00:00:00", "2021:07:32", "2021-07-14 18:30", "21:07:14", "2021:0a:14"}) {
      EXPECT_EQ(ReadExifDateTaken(ExifWith(bigEndian, {b.Ascii(0x9003, wrong)})), std::nullopt) << wrong;
    }
    // Only what the Exif directory says counts: IFD0's DateTime is when
    // the file was changed.
    TiffBuilder ifd0Only(bigEndian);
    ifd0Only.Directory({ifd0Only.Ascii(0x0132, "2019:05:06 07:08:09")});
    EXPECT_EQ(ReadExifDateTaken(ifd0Only.Data()), std::nullopt);
    // Not text: a date written as bytes of another type.
    TiffBuilder::Entry undefined = b.Ascii(0x9003, "2021:07:14 18:30:05");
    undefined.type = 7;
    EXPECT_EQ(ReadExifDateTaken(ExifWith(bigEndian, {undefined})), std::nullopt);
  }
}

TEST(ExifDateTaken, ReadsNothingOutsideTheData) {
  std::vector<std::uint8_t> exif = ExifWith(false, {TiffBuilder(false).Ascii(0x9003, "2021:07:14 18:30:05")});
  // Cut inside the value: nothing, and nothing read past the end.
  for (std::size_t cut = 0; cut < exif.size(); ++cut) {
    const std::vector<std::uint8_t> part(exif.begin(), exif.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::optional<std::string> date = ReadExifDateTaken(part);
    EXPECT_TRUE(!date || *date == "2021-07-14") << cut;
  }
  EXPECT_EQ(ReadExifDateTaken({}), std::nullopt);
}

}  // namespace
}  // namespace quorvel

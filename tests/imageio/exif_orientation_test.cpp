#include "imageio/exif_orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/bitmap.h"
#include "resample/orientation.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kRational = 5;

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // one SHORT goes into the first two bytes of the field
};

// A TIFF header and one directory of the entries, in the byte order given,
// as Exif data is handed out. The directory is written at the offset the header gives when
// that lies past the header, else right after it; declaredCount replaces
// the true entry count, next is the following directory's offset and after
// the bytes behind the directory.
Bytes Payload(bool bigEndian, const std::vector<Entry>& entries, std::uint32_t offset = 8,
              std::optional<std::uint16_t> declaredCount = std::nullopt, std::uint32_t next = 0,
              const Bytes& after = {}) {
  Bytes out;
  auto u16 = [&](std::uint32_t v) {
    const auto high = static_cast<std::uint8_t>(v >> 8), low = static_cast<std::uint8_t>(v);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(bigEndian ? v >> 16 : v & 0xFFFF);
    u16(bigEndian ? v & 0xFFFF : v >> 16);
  };
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(offset);
  if (offset > 8 && offset < 4096) out.resize(offset, 0);
  u16(declaredCount.value_or(static_cast<std::uint16_t>(entries.size())));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == kShort && e.count == 1) {
      u16(e.value);
      u16(0);
    } else {
      u32(e.value);
    }
  }
  u32(next);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t v : values) bytes[at++] = v;
  return bytes;
}

TEST(ExifOrientation, EveryValueInBothByteOrders) {
  for (const bool bigEndian : {false, true}) {
    for (std::uint32_t orientation = 1; orientation <= 8; ++orientation) {
      const Bytes payload = Payload(bigEndian, {{kOrientation, kShort, 1, orientation}});
      EXPECT_EQ(ReadExifOrientation(payload).Exif(), static_cast<int>(orientation))
          << (bigEndian ? "MM " : "II ") << orientation;
    }
  }
}

struct ExifCase {
  const char* name;
  Bytes payload;
  int orientation;
};
void PrintTo(const ExifCase& c, std::ostream* out) { *out << c.name; }

const Entry kSix = {kOrientation, kShort, 1, 6};
const Entry kMake = {0x010F, kAscii, 6, 0x40};
const Entry kResolution = {0x011A, kRational, 1, 0x48};

const ExifCase kExifCases[] = {
    {"AmongOtherTags", Payload(false, {kMake, kSix, kResolution}), 6},
    {"DirectoryAfterAGap", Payload(true, {kResolution, kSix}, 40), 6},
    {"LongPayloadAfterTheDirectory", Payload(false, {kSix}, 8, {}, 0, Bytes(60000, 0xAB)), 6},
    {"FirstOfTwoTags", Payload(false, {kSix, {kOrientation, kShort, 1, 3}}), 6},
    // Nothing to read.
    {"Empty", {}, 1},
    {"HeaderCut", Cut(Payload(false, {kSix}), 7), 1},
    {"Xmp", Text("<x:xmpmeta/>"), 1},
    {"NoOrientation", Payload(false, {kMake, kResolution}), 1},
    {"NoEntries", Payload(true, {}), 1},
    // Not TIFF.
    {"UnknownByteOrder", Patched(Payload(false, {kSix}), 0, {'I', 'M'}), 1},
    {"MagicNot42", Patched(Payload(false, {kSix}), 2, {43, 0}), 1},
    {"MagicInTheOtherByteOrder", Patched(Payload(false, {kSix}), 2, {0, 42}), 1},
    // Offsets and counts past the end.
    {"DirectoryInsideTheHeader", Payload(false, {kSix}, 4), 1},
    {"DirectoryAtZero", Payload(true, {kSix}, 0), 1},
    {"DirectoryPastTheEnd", Payload(false, {kSix}, 5000), 1},
    {"DirectoryOffsetLargest", Payload(true, {kSix}, 0xFFFFFFFF), 1},
    {"CountCut", Cut(Payload(false, {kSix}), 9), 1},
    {"EntryCountPastTheEnd", Payload(false, {kSix}, 8, 2), 1},
    {"EntryCountLargest", Payload(true, {kSix}, 8, 0xFFFF), 1},
    {"EntryCut", Cut(Payload(false, {kSix}), 8 + 2 + 10), 1},
    // An orientation that is not one.
    {"ValueZero", Payload(false, {{kOrientation, kShort, 1, 0}}), 1},
    {"ValueNine", Payload(true, {{kOrientation, kShort, 1, 9}}), 1},
    {"ValueWithHighByte", Payload(false, {{kOrientation, kShort, 1, 0x0106}}), 1},
    {"TypeLong", Payload(false, {{kOrientation, kLong, 1, 6}}), 1},
    {"TypeLongBigEndian", Payload(true, {{kOrientation, kLong, 1, 6}}), 1},
    {"CountTwo", Payload(false, {{kOrientation, kShort, 2, 6}}), 1},
    {"CountZero", Payload(true, {{kOrientation, kShort, 0, 6}}), 1},
    // The thumbnail's directory is not the picture's.
    {"OnlyTheThumbnailHasOne",
     Payload(false, {kMake}, 8, std::nullopt, 8 + 2 + 12 + 4,
             {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}),
     1},
};

class ExifPayloads : public testing::TestWithParam<ExifCase> {};

TEST_P(ExifPayloads, GiveTheirOrientationOrOne) {
  const ExifCase& c = GetParam();
  // A copy of exactly the payload's size, so that the sanitizers see any
  // read past its end.
  const auto copy = std::make_unique<std::uint8_t[]>(c.payload.size());
  std::copy(c.payload.begin(), c.payload.end(), copy.get());
  EXPECT_EQ(ReadExifOrientation({copy.get(), c.payload.size()}).Exif(), c.orientation);
}

INSTANTIATE_TEST_SUITE_P(Exif, ExifPayloads, testing::ValuesIn(kExifCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- files turned by jpegtran -------------------------------------------------

// The Exif data of a JPEG file's first Exif APP1 marker and its pixels as a
// 24-bit raster.
struct DecodedJpeg {
  Bytes exif;
  Bitmap picture;
};

DecodedJpeg Decode(const std::string& path) {
  const Bytes file = test::ReadBytes(path);
  if (file.empty()) throw std::runtime_error("cannot read " + path);
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  DecodedJpeg decoded;
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::equal(m->data, m->data + 6, "Exif\0\0")) {
      decoded.exif.assign(m->data + 6, m->data + m->data_length);
      break;
    }
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  decoded.picture = Bitmap(static_cast<std::int32_t>(info.output_width),
                           static_cast<std::int32_t>(info.output_height), TPixelFormat::pf24bit);
  Bytes row(info.output_width * 3u);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* out = decoded.picture.ScanLine(static_cast<std::int32_t>(info.output_scanline));
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (std::size_t x = 0; x < info.output_width; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return decoded;
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + 3 * a.Width(), b.ScanLine(y))) return false;
  }
  return true;
}

// tests/data/orientation/tagN.jpg: a 48 x 32 picture of 6 x 4 flat blocks
// of distinct colours (4:4:4, so every block decodes exactly), turned by
// jpegtran -perfect with the move that a viewer undoes for orientation N
// (2: -flip horizontal, 3: -rotate 180, 4: -flip vertical, 5: -transpose,
// 6: -rotate 270, 7: -transverse, 8: -rotate 90), then tagged N by exiftool,
// odd N little-endian, even N big-endian. tag1.jpg is the picture upright.
TEST(ExifOrientation, JpegtranFilesComeBackUprightForTheirTagAlone) {
  const std::string folder = QUORVEL_TEST_DATA_DIR "/orientation/";
  const DecodedJpeg upright = Decode(folder + "tag1.jpg");
  ASSERT_EQ(ReadExifOrientation(upright.exif).Exif(), 1);
  ASSERT_EQ(upright.picture.Width(), 48);
  for (int tag = 2; tag <= 8; ++tag) {
    const DecodedJpeg stored = Decode(folder + "tag" + std::to_string(tag) + ".jpg");
    EXPECT_EQ(ReadExifOrientation(stored.exif).Exif(), tag);
    // The picture has no symmetry, so exactly one move restores it.
    for (int orientation = 1; orientation <= 8; ++orientation) {
      Bitmap turned;
      TurnUprightInto(stored.picture, TOrientation::FromExif(orientation), turned);
      EXPECT_EQ(SamePixels(turned, upright.picture), orientation == tag)
          << "file tag" << tag << ".jpg turned for orientation " << orientation;
    }
  }
}

}  // namespace
}  // namespace quorvel

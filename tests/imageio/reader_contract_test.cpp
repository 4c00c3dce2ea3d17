// The contract every picture reader keeps (picture_reader.h), held to each
// format the format table reads in this build: a file of it is chosen by
// its first bytes and its name; opening it again gives the same header;
// its rows, one at a time, are its whole picture; a second decode gives the
// first one's pixels; a file of which nothing can be decoded is refused; a
// file damaged where the library decodes past it gives its picture and
// says what the damage is (a sound one says none); a picture over the
// raster limit is refused before it is decoded. Messages name the format,
// never the file, which the run names beside them. Each reader's own tests
// hold what is its format's alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/picture_formats.h"
#include "convert/picture_job.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/reader_pixels.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

const std::string kData = QUORVEL_TEST_DATA_DIR "/";
const std::string kSeeds = QUORVEL_TEST_DATA_DIR "/../fuzz/";

// The files of one format the contract is tried on.
struct ContractFiles {
  std::string kind;               // how the reader's messages name the format: "PNG"
  std::vector<std::string> good;  // files that read: with metadata, and of each way of decoding
  std::string refused;            // recognised as the format by its first bytes, and refused
  std::string fault;              // what the refusal says
  // Whether the reader's messages are its own, which begin with the
  // format's kind ("PNG file: "): those of JPEG and bitmap files are the
  // platform's, fixed.
  bool ownMessages = true;
  std::string huge;  // a header of more pixels than Bitmap::kMaxPixels over a few bytes
  // Cut short, with rows before the cut, which the reader decodes past;
  // empty for a format whose library decodes past no damage of its files
  // that a fixture can show (libheif 1.15 refuses them).
  std::string damaged;
};

// JPEG and bitmap files are made here, as their own tests make them.
class MadeFiles {
 public:
  MadeFiles() {
    // A sample precision of 7 bits in the frame header, and a frame header
    // of 30000 x 20000 over the coded data of 16 x 16 pixels.
    const std::vector<std::uint8_t> jpeg = test::MakeJpeg({}, std::vector<std::uint8_t>(16 * 16 * 3, 128));
    std::size_t frame = 2;
    while (frame + 1 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
    std::vector<std::uint8_t> badPrecision = jpeg;
    badPrecision[frame + 4] = 7;
    test::WriteBytes(folder_ / "damaged.jpg", badPrecision);
    std::vector<std::uint8_t> huge = jpeg;
    for (const auto& [at, value] : {std::pair{5, 20000}, std::pair{7, 30000}}) {
      huge[frame + at] = static_cast<std::uint8_t>(value >> 8);
      huge[frame + at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    }
    test::WriteBytes(folder_ / "huge.jpg", huge);
    // Cut in its scan data: libjpeg's "Premature end of JPEG file".
    test::JpegFixture large;
    large.width = large.height = 64;
    std::vector<std::uint8_t> samples(64 * 64 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> photo = test::MakeJpeg(large, samples);
    test::WriteBytes(folder_ / "cut.jpg", std::vector<std::uint8_t>(photo.begin(), photo.begin() + photo.size() * 2 / 3));
    // A plane count of 2, and 30000 x 20000 pixels over a few bytes.
    test::WriteBmp(folder_ / "plain.bmp", 4, 4);
    std::vector<std::uint8_t> bitmap = test::ReadBytes(folder_ / "plain.bmp");
    std::vector<std::uint8_t> twoPlanes = bitmap;
    twoPlanes[26] = 2;
    test::WriteBytes(folder_ / "damaged.bmp", twoPlanes);
    for (const auto& [at, value] : {std::pair{18, 30000}, std::pair{22, 20000}}) {
      for (int i = 0; i < 4; ++i) bitmap[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    test::WriteBytes(folder_ / "huge.bmp", bitmap);
    test::WriteBmp(folder_ / "whole.bmp", 8, 8);
    std::vector<std::uint8_t> cut = test::ReadBytes(folder_ / "whole.bmp");
    cut.resize(cut.size() - 40);
    test::WriteBytes(folder_ / "cut.bmp", cut);
  }
  std::string operator/(const std::string& name) const { return folder_ / name; }

 private:
  test::TempFolder folder_;
};

const MadeFiles& Made() {
  static const MadeFiles made;
  return made;
}

// By the format table's names. A format the table reads and that has no
// files here fails the walk.
const std::map<std::string_view, ContractFiles>& Files() {
  static const std::map<std::string_view, ContractFiles> files = {
      {"jpeg",
       {"JPEG",
        {kSeeds + "jpeg/icc-exif.jpg", kData + "orientation/tag6.jpg", kSeeds + "jpeg/gray.jpg",
         kSeeds + "jpeg/progressive.jpg"},
        Made() / "damaged.jpg", "JPEG-Fehler #", false, Made() / "huge.jpg", Made() / "cut.jpg"}},
      {"heic",
       {"HEIF",
        {kData + "heif/metadata.heic", kData + "heif/grid.heic", kData + "heif/rotated.heic"},
        kData + "heif/bad-boxes.heic", "its header cannot be read", true, kData + "heif/huge.heic", ""}},
      {"avif",
       {"AVIF",
        {kData + "heif/transformed.avif", kData + "heif/alpha-avif.avif"},
        kData + "heif/corrupt-data.avif", "its picture data cannot be decoded", true, kData + "heif/huge.avif", ""}},
      {"png",
       {"PNG",
        {kData + "png/icc.png", kData + "png/exif-orientation6.png", kData + "png/interlaced-rgba16.png"},
        kData + "png/cut-short.png", "the file ends before its picture does", true, kData + "png/huge.png",
        kData + "png/cut-in-half.png"}},
      {"webp",
       {"WebP",
        {kData + "webp/metadata.webp", kData + "webp/alpha-lossy.webp", kData + "webp/animated.webp"},
        kData + "webp/corrupt-data.webp", "damaged", true, kData + "webp/huge-canvas.webp",
        kData + "webp/cut-in-half.webp"}},
      {"tiff",
       {"TIFF",
        {kData + "tiff/orientation6.tif", kData + "tiff/icc.tif", kData + "tiff/rgb8-planes-tiles.tif",
         kData + "tiff/jpeg-ycbcr.tif"},
        kData + "tiff/cut-short.tif", "cannot be decoded at row 0", true, kData + "tiff/huge-tiles.tif",
        kData + "tiff/cut-in-half.tif"}},
      {"bmp",
       {"Bitmap",
        {kData + "bmp/v5-rgb24-srgb-profile.bmp", kSeeds + "bmp/4bit.bmp", kSeeds + "bmp/rle8.bmp"},
        Made() / "damaged.bmp", "Bitmap ist ungültig", false, Made() / "huge.bmp", Made() / "cut.bmp"}},
  };
  return files;
}

std::vector<const TPictureFormat*> ReadFormats() {
  std::vector<const TPictureFormat*> read;
  for (const TPictureFormat& format : PictureFormats()) {
    if (IsRead(format)) read.push_back(&format);
  }
  return read;
}

}  // namespace

void PrintTo(const TPictureFormat* format, std::ostream* out) { *out << format->name; }

namespace {

class ReaderContract : public testing::TestWithParam<const TPictureFormat*> {
 protected:
  const TPictureFormat& Format() const { return *GetParam(); }
  const ContractFiles& FilesOf() const {
    const auto files = Files().find(Format().name);
    if (files == Files().end()) throw std::runtime_error("the contract has no files of this format");
    return files->second;
  }
  std::unique_ptr<TPictureReader> Reader() const { return Format().makeReader(); }
  // A message of the reader's own begins with the format's kind; none names
  // a file (the run names it beside the message, once).
  void ExpectOwnMessage(const std::string& message) const {
    const ContractFiles& files = FilesOf();
    if (files.ownMessages) {
      EXPECT_EQ(message.rfind(files.kind + " file: ", 0), 0u) << message;
    }
    for (const std::string& path : {files.refused, files.huge}) {
      EXPECT_EQ(message.find(path), std::string::npos) << message;
    }
  }
};

// The picture by rows taken one at a time.
test::TBgrPicture RowsOneByOne(TPictureReader& reader) {
  const TRowsSize size = reader.StartRows({});
  test::TBgrPicture picture{size.width, size.height, {}};
  const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
  picture.bytes.resize(rowBytes * static_cast<std::size_t>(size.height));
  for (std::int32_t y = 0; y < size.height; ++y) {
    std::uint8_t* row = picture.bytes.data() + rowBytes * static_cast<std::size_t>(y);
    if (reader.ReadRows(std::span(&row, 1)) != 1) ADD_FAILURE() << "row " << y << " did not come";
  }
  std::uint8_t* after = nullptr;
  EXPECT_EQ(reader.ReadRows(std::span(&after, 1)), 0) << "rows after the last";
  return picture;
}

// The table chooses this format's reader for its files, by their first
// bytes and by their names.
TEST_P(ReaderContract, FilesAreChosenByFirstBytesAndName) {
  for (const std::string& path : FilesOf().good) {
    EXPECT_EQ(PictureFormatOf(path), &Format()) << path;
    EXPECT_EQ(PictureFormatOfContent(ReadFileStart(path, kSignatureBytes)), &Format()) << path;
    TPictureSlot slot;
    LoadPicture(slot, path);
    ASSERT_EQ(slot.state, TPictureState::psLoaded) << path << ": " << slot.skipReason;
    EXPECT_EQ(slot.format, &Format()) << path;
  }
}

// Nothing of one file stays in the reader for the next: the header of a
// file opened after another is the one a fresh reader gives.
TEST_P(ReaderContract, OpeningAgainGivesTheSameHeader) {
  const std::vector<std::string>& good = FilesOf().good;
  const std::unique_ptr<TPictureReader> reader = Reader();
  for (std::size_t i = 0; i < good.size(); ++i) {
    const std::unique_ptr<TPictureReader> fresh = Reader();
    fresh->Open(good[i]);
    reader->Open(good[i]);
    EXPECT_EQ(reader->Header(), fresh->Header()) << good[i];
    EXPECT_GT(reader->Header().width, 0) << good[i];
    EXPECT_GT(reader->Header().height, 0) << good[i];
    // Decoded, then opened again after another file.
    test::WholeOf(*reader);
    reader->Open(good[(i + 1) % good.size()]);
    reader->Open(good[i]);
    EXPECT_EQ(reader->Header(), fresh->Header()) << good[i] << ", opened again";
  }
}

// Rows one at a time are the whole picture; a reader that gives none says
// so.
TEST_P(ReaderContract, RowsOneByOneAreTheWholePicture) {
  const std::unique_ptr<TPictureReader> reader = Reader();
  for (const std::string& path : FilesOf().good) {
    reader->Open(path);
    if (!reader->GivesRows()) {
      EXPECT_THROW(reader->StartRows({}), EInvalidGraphicOperation) << path;
      continue;
    }
    const test::TBgrPicture whole = test::WholeOf(*reader);
    EXPECT_EQ(whole.width, reader->Header().width) << path;
    EXPECT_EQ(whole.height, reader->Header().height) << path;
    EXPECT_EQ(RowsOneByOne(*reader), whole) << path;
  }
}

// A second decode gives the first one's pixels, also after the caller
// converted the picture it got (it may) and after a decode by rows.
TEST_P(ReaderContract, SecondDecodeEqualsTheFirst) {
  const std::unique_ptr<TPictureReader> reader = Reader();
  for (const std::string& path : FilesOf().good) {
    reader->Open(path);
    Bitmap buffer;
    Bitmap& first = reader->ReadPicture({}, buffer);
    const test::TBgrPicture pixels = test::BgrOf(first);
    first.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(test::WholeOf(*reader), pixels) << path;
    if (reader->GivesRows()) {
      EXPECT_EQ(test::RowsOf(*reader), pixels) << path;
      EXPECT_EQ(test::WholeOf(*reader), pixels) << path << ", after the rows";
    }
  }
}

// A file of the format of which nothing can be decoded is refused with the
// format's message, at its header or at its decode (whole and by rows),
// never with a picture.
TEST_P(ReaderContract, UndecodableFileIsRefused) {
  const ContractFiles& files = FilesOf();
  ASSERT_EQ(PictureFormatOfContent(ReadFileStart(files.refused, kSignatureBytes)), &Format()) << files.refused;
  const auto expectRefusal = [&](const char* step, const std::function<void()>& run) {
    try {
      run();
      ADD_FAILURE() << files.refused << ": " << step << " gave a picture";
    } catch (const EInvalidGraphic& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(files.fault), std::string::npos) << step << ": " << message;
      ExpectOwnMessage(message);
    }
  };
  testing::internal::CaptureStderr();
  const std::unique_ptr<TPictureReader> reader = Reader();
  bool opened = false;
  expectRefusal("Open, then the whole picture", [&] {
    reader->Open(files.refused);
    opened = true;
    test::WholeOf(*reader);
  });
  if (opened && reader->GivesRows()) expectRefusal("the rows", [&] { test::RowsOf(*reader); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the library's own messages reached the terminal";
}

// A file cut short is decoded as far as it goes: a picture, whole and by
// rows alike, and the damage in the reader's words; the good files say
// they have none. The same reader says nothing of the cut file once it has
// opened a good one.
TEST_P(ReaderContract, DamageDecodedPastIsSaid) {
  const ContractFiles& files = FilesOf();
  const std::unique_ptr<TPictureReader> reader = Reader();
  for (const std::string& path : FilesOf().good) {
    reader->Open(path);
    test::WholeOf(*reader);
    EXPECT_EQ(reader->Damage(), "") << path;
  }
  if (files.damaged.empty()) return;  // no damage the library decodes past
  ASSERT_EQ(PictureFormatOfContent(ReadFileStart(files.damaged, kSignatureBytes)), &Format()) << files.damaged;
  testing::internal::CaptureStderr();
  reader->Open(files.damaged);
  const test::TBgrPicture whole = test::WholeOf(*reader);
  EXPECT_EQ(whole.width, reader->Header().width);
  const std::string damage = reader->Damage();
  EXPECT_EQ(damage.rfind(FilesOf().kind + " file: ", 0), 0u) << damage;
  EXPECT_EQ(damage.find(files.damaged), std::string::npos) << damage;
  if (reader->GivesRows()) {
    EXPECT_EQ(RowsOneByOne(*reader), whole);
    EXPECT_EQ(reader->Damage(), damage);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the library's own messages reached the terminal";
  reader->Open(files.good.front());
  EXPECT_EQ(reader->Damage(), "");
}

// A header of more pixels than a raster may have, over a few bytes: the
// picture is refused whole before it is decoded, at its header or when it
// is asked for, by the reader's message where it has its own.
TEST_P(ReaderContract, PictureAboveTheRasterLimitIsRefused) {
  const ContractFiles& files = FilesOf();
  const std::unique_ptr<TPictureReader> reader = Reader();
  try {
    reader->Open(files.huge);
    EXPECT_GT(std::int64_t{reader->Header().width} * reader->Header().height, Bitmap::kMaxPixels);
    test::WholeOf(*reader);
    ADD_FAILURE() << files.huge << " was decoded";
  } catch (const EOutOfResources& error) {
    ExpectOwnMessage(error.what());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderContract, testing::ValuesIn(ReadFormats()),
                         [](const auto& info) { return std::string(info.param->name); });

// Every format the table reads has files here: a format added to the table
// is held to the contract from its first day.
TEST(ReaderContractFiles, EveryFormatReadHasThem) {
  for (const TPictureFormat* format : ReadFormats()) {
    EXPECT_TRUE(Files().contains(format->name)) << format->name;
  }
}

}  // namespace
}  // namespace quorvel

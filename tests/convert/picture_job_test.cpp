#include "convert/picture_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "resample/orientation.h"
#include "resample/resample.h"
#include "imageio/jpeg_fixtures.h"
#include "imageio/jpeg_reader.h"
#include "support/exiftool.h"
#include "support/picture_files.h"
#include "support/rasters.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

// The resize into a reused bitmap gives the engine's own pixels, for the
// formats the decoders make, whatever the bitmap held before.
TEST(ResizeInto, MatchesResizeBitmapInPlace) {
  Bitmap gray(97, 61, TPixelFormat::pf8bit);
  std::vector<TPaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette[static_cast<std::size_t>(i)] = {level, level, level, 0};
  }
  gray.SetPalette(palette);
  for (std::int32_t y = 0; y < gray.Height(); ++y) {
    for (std::int32_t x = 0; x < gray.Width(); ++x) gray.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 3 + y);
  }
  Bitmap topDown = quorvel::test::GradientBitmap(97, 61);
  topDown.SetTopDown(true);
  for (const Bitmap& source : {quorvel::test::GradientBitmap(97, 61), gray, topDown}) {
    for (int threads : {1, 3}) {
      Bitmap expected = source;
      ResizeBitmapInPlace(expected, nullptr, 53, 79, TResampleMode::rmMitchell);
      Bitmap input = source;
      Bitmap target(7, 5, TPixelFormat::pf32bit);  // held something else before
      target.SetTopDown(true);
      ResizeInto(input, target, {53, 79}, threads);
      ASSERT_EQ(target.PixelFormat(), expected.PixelFormat());
      ASSERT_EQ(target.TopDown(), expected.TopDown());
      ASSERT_EQ(target.Width(), 53);
      ASSERT_EQ(target.Height(), 79);
      // The pixels; the padding at the end of each row is no part of them.
      for (std::int32_t y = 0; y < 79; ++y) {
        ASSERT_EQ(std::memcmp(target.ScanLine(y), expected.ScanLine(y), 53 * 3), 0)
            << "row " << y << ", " << threads << " threads";
      }
    }
  }
}

// Makes slot hold picture loaded from a bitmap file.
void LoadBitmap(TPictureSlot& slot, const Bitmap& picture) {
  test::TempFolder folder;
  test::WriteBitmapFile(folder / "in.bmp", picture);
  LoadPicture(slot, folder / "in.bmp");
  ASSERT_EQ(slot.state, TPictureState::psLoaded) << slot.skipReason;
}

// The bytes the writer holds, through a file as a run writes them.
std::string WrittenBytes(TJPEGWriter& writer) {
  test::TempFolder folder;
  writer.WriteJpegFile(folder / "out.jpg");
  return test::ReadFileBytes(folder / "out.jpg");
}

// The bytes of picture encoded as the run encodes it.
std::string EncodedBytes(const Bitmap& picture, int quality) {
  TJPEGWriter writer;
  writer.SetJpegQuality(static_cast<std::uint8_t>(quality));
  writer.SetSourceBitmap(picture);
  return WrittenBytes(writer);
}

TConversionRequest Fast(TConversionRequest request, bool fast = true) {
  request.FastDecode = fast;
  return request;
}

TEST(MakePicture, ResizesToTheRuleSizeAndKeepsTheSourceForAnotherTry) {
  const Bitmap original = test::GradientBitmap(101, 67);
  Bitmap expected = original;
  ResizeBitmapInPlace(expected, nullptr, 50, 34, TResampleMode::rmMitchell);
  TPictureSlot slot;
  LoadBitmap(slot, original);
  TWorkBuffers buffers;
  TConversionRequest settings;
  settings.RelativePercent = 50;
  settings.Quality = 80;
  for (int attempt = 0; attempt < 2; ++attempt) {
    MakePicture(slot, buffers, settings, [] { return 1; });
    ASSERT_EQ(slot.state, TPictureState::psEncoded);
    EXPECT_EQ(WrittenBytes(slot.writer), EncodedBytes(expected, 80)) << "attempt " << attempt;
  }
}

TEST(MakePicture, SameSizeLeavesThePictureUntouched) {
  // A palette picture would come back from the engine as 24-bit.
  Bitmap bitmap(40, 30, TPixelFormat::pf8bit);
  bitmap.SetPalette(std::vector<TPaletteEntry>(256));
  bitmap.ScanLine(0)[0] = 7;
  TPictureSlot slot;
  LoadBitmap(slot, bitmap);
  TWorkBuffers buffers;
  TConversionRequest settings;  // 100 %
  MakePicture(slot, buffers, settings, [] { return 1; });
  settings.TargetWidth = 40;
  settings.TargetHeight = 30;
  MakePicture(slot, buffers, settings, [] { return 1; });
  ASSERT_EQ(slot.state, TPictureState::psEncoded);
  Bitmap unused;
  const Bitmap& held = slot.reader->ReadPicture({}, unused);
  EXPECT_EQ(held.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(held.ScanLine(0)[0], 7);
  EXPECT_EQ(WrittenBytes(slot.writer), EncodedBytes(bitmap, 100));
}

// An empty JPEG file opens as a picture of 0 x 0, whose width makes the
// size rule divide by zero. Decoding comes first and fails first; fast
// decoding needs the target first, so there the division fails.
TEST(MakePicture, EmptyJpegFailsAtDecodingUnlessFastNeedsItsSizeFirst) {
  test::TempFolder folder;
  test::WriteBytes(folder / "empty.jpg", {});
  TPictureSlot slot;
  LoadPicture(slot, folder / "empty.jpg");
  ASSERT_EQ(slot.state, TPictureState::psLoaded) << slot.skipReason;
  TWorkBuffers buffers;
  TConversionRequest settings;
  settings.TargetWidth = 100;
  MakePicture(slot, buffers, settings, [] { return 1; });
  ASSERT_EQ(slot.state, TPictureState::psDecodeFailed);
  EXPECT_THROW(std::rethrow_exception(slot.error), EJPEG);
  MakePicture(slot, buffers, Fast(settings), [] { return 1; });
  ASSERT_EQ(slot.state, TPictureState::psFailed);
  EXPECT_THROW(std::rethrow_exception(slot.error), EZeroDivide);
}

// --- JPEG sources stream; the whole raster is the definition -----------------

struct StreamCase {
  const char* name;
  test::JpegFixture file;
  TConversionRequest settings;  // Folder unused
  bool fast = false;
  std::size_t cutTo = 0;  // the file ends after this many bytes (0: whole)
};

test::JpegFixture Jpeg(int width, int height) {
  test::JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  return fixture;
}
test::JpegFixture Gray(int width, int height) {
  test::JpegFixture fixture = Jpeg(width, height);
  fixture.inputComponents = 1;
  fixture.inputSpace = fixture.fileSpace = JCS_GRAYSCALE;
  return fixture;
}
test::JpegFixture Progressive(int width, int height) {
  test::JpegFixture fixture = Jpeg(width, height);
  fixture.progressive = true;
  return fixture;
}
test::JpegFixture Cmyk(int width, int height) {
  test::JpegFixture fixture = Jpeg(width, height);
  fixture.inputComponents = 4;
  fixture.inputSpace = fixture.fileSpace = JCS_CMYK;
  return fixture;
}

TConversionRequest Percent(int percent, int quality = 85) {
  TConversionRequest request;
  request.Quality = quality;
  request.RelativePercent = percent;
  return request;
}
TConversionRequest Sides(std::int32_t width, std::int32_t height) {
  TConversionRequest request;
  request.Quality = 90;
  request.RelativePercent = 0;
  request.TargetWidth = width;
  request.TargetHeight = height;
  return request;
}

const StreamCase kStreamCases[] = {
    {"HalfOfOddSizes", Jpeg(97, 61), Percent(50)},
    {"EnlargedToOtherSides", Jpeg(97, 61), Sides(53, 179)},
    {"KeptItsSize", Jpeg(97, 61), Percent(100)},
    {"OnePixel", Jpeg(1, 1), Percent(50)},
    {"TwoByOneToOnePixel", Jpeg(2, 1), Percent(50)},
    {"OneByThree", Jpeg(1, 3), Percent(50)},
    {"TinyTargetReadsEveryRow", Jpeg(160, 120), Percent(1)},
    {"ThinStripes", Jpeg(301, 7), Sides(40, 3)},
    {"LargeShrink", Jpeg(640, 480), Sides(13, 11)},
    {"GrayHalved", Gray(101, 67), Percent(50)},
    {"GrayKeptItsSize", Gray(101, 67), Percent(100)},
    {"Progressive", Progressive(200, 150), Percent(37)},
    {"Cmyk", Cmyk(64, 48), Percent(50)},
    {"FastAtAQuarter", Jpeg(400, 300), Percent(20), true},
    {"FastGray", Gray(400, 300), Percent(12), true},
    {"CutShort", Jpeg(320, 240), Percent(50), false, 2500},
    {"CutShortKeptItsSize", Progressive(320, 240), Percent(100), false, 3000},
};

class StreamedJpeg : public ::testing::TestWithParam<StreamCase> {};

// A JPEG source streamed from the decoder through the resize to the encoder
// gives the very bytes of decoding it whole, resizing it with the engine and
// encoding that.
TEST_P(StreamedJpeg, GivesTheBytesOfTheWholeRaster) {
  const StreamCase& c = GetParam();
  test::TempFolder folder;
  const int components = c.file.inputComponents;
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(c.file.width) * c.file.height * components);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 37) ^ (i / 97));
  std::vector<std::uint8_t> file = test::MakeJpeg(c.file, samples);
  if (c.cutTo > 0) {
    ASSERT_LT(c.cutTo, file.size());
    file.resize(c.cutTo);
  }
  const std::string path = folder / "in.jpg";
  test::WriteBytes(path, file);

  // The definition: the whole raster.
  TJPEGReader reader;
  reader.ReadJpegFile(path);
  const std::optional<TTargetSize> target = ComputeTargetSize(reader.Width(), reader.Height(), c.settings);
  const bool resize = target && *target != TTargetSize{reader.Width(), reader.Height()};
  if (resize && c.fast) {
    reader.SetDecodeScale(TJPEGReader::FastDecodeScale(reader.Width(), reader.Height(), target->width,
                                                       target->height));
    reader.SetFastDecoding(true);
  }
  Bitmap whole;
  reader.DecodeToBitmap(whole);
  if (resize) ResizeBitmapInPlace(whole, nullptr, target->width, target->height, TResampleMode::rmMitchell);
  const std::string expected = EncodedBytes(whole, c.settings.Quality);

  TPictureSlot slot;
  LoadPicture(slot, path);
  ASSERT_EQ(slot.state, TPictureState::psLoaded) << slot.skipReason;
  TWorkBuffers buffers;
  MakePicture(slot, buffers, Fast(c.settings, c.fast), [] { return 1; });
  ASSERT_EQ(slot.state, TPictureState::psEncoded);
  EXPECT_EQ(WrittenBytes(slot.writer), expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StreamedJpeg, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A file-size limit ------------------------------------------------------

struct LimitCase {
  const char* name;
  bool jpegSource;  // streamed; otherwise a bitmap file's whole raster
  int percent;
  int quality;
  // The limit: the size of the encoding at this quality, plus bytes.
  int limitQuality;
  int limitExtraBytes;
};

const LimitCase kLimitCases[] = {
    {"StreamedAtAQualitysOwnSize", true, 50, 100, 70, 0},
    {"StreamedAByteBelowIt", true, 50, 100, 70, -1},
    {"StreamedKeptItsSize", true, 100, 95, 40, 0},
    {"WholeRaster", false, 50, 90, 35, 0},
    {"QualityItselfFits", true, 50, 60, 60, 0},
    {"OneStepBelowTheQuality", true, 50, 90, 89, 0},
    {"NothingFitsGivesQualityOne", true, 50, 100, 1, -1},
    {"QualityOneIsOverAlone", false, 50, 1, 1, -1},
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class SizeLimit : public ::testing::TestWithParam<LimitCase> {};

// The output is the encoding of the resized picture at the highest quality,
// up to the one asked for, whose file fits, and the quality above it is
// over the limit; without any, the encoding at quality 1, marked. The
// encodings at every quality are made here one by one, each by a writer of
// its own, from the resized picture made with the engine.
TEST_P(SizeLimit, TakesTheHighestQualityThatFits) {
  const LimitCase& c = GetParam();
  test::TempFolder folder;
  constexpr int kWidth = 240, kHeight = 160;
  std::vector<std::uint8_t> samples(std::size_t{kWidth} * kHeight * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 37) ^ (i / 97));
  const std::string path = folder / "in.jpg";
  test::WriteBytes(path, test::MakeJpeg(Jpeg(kWidth, kHeight), samples));
  Bitmap resized;
  TJPEGReader reader;
  reader.ReadJpegFile(path);
  reader.DecodeToBitmap(resized);
  const TConversionRequest settings = Percent(c.percent, c.quality);
  TPictureSlot slot;
  if (c.jpegSource) {
    LoadPicture(slot, path);
    ASSERT_EQ(slot.state, TPictureState::psLoaded) << slot.skipReason;
  } else {
    LoadBitmap(slot, resized);
  }
  const std::optional<TTargetSize> target = ComputeTargetSize(kWidth, kHeight, settings);
  if (target != TTargetSize{kWidth, kHeight}) {
    ResizeBitmapInPlace(resized, nullptr, target->width, target->height, TResampleMode::rmMitchell);
  }
  std::vector<std::string> encoded(101);  // by quality
  for (int quality = 1; quality <= 100; ++quality) encoded[quality] = EncodedBytes(resized, quality);
  const std::size_t limit = encoded[c.limitQuality].size() + c.limitExtraBytes;

  TWorkBuffers buffers;
  TConversionRequest limited = settings;
  limited.MaxFileBytes = limit;
  MakePicture(slot, buffers, limited, [] { return 1; });
  ASSERT_EQ(slot.state, TPictureState::psEncoded);
  const std::string output = WrittenBytes(slot.writer);
  EXPECT_EQ(slot.writer.CompressedSize(), output.size());
  EXPECT_LE(slot.writer.CodecRuns() + buffers.trialWriter.CodecRuns(), 8) << "encodings";
  const auto quality = std::find(encoded.begin() + 1, encoded.end(), output) - encoded.begin();
  ASSERT_LE(quality, 100) << "the output is no encoding of the resized picture";
  if (encoded[1].size() > limit) {
    EXPECT_TRUE(slot.overSizeLimit);
    EXPECT_EQ(quality, 1);
    return;
  }
  EXPECT_FALSE(slot.overSizeLimit);
  EXPECT_LE(quality, c.quality);
  EXPECT_LE(output.size(), limit) << "quality " << quality;
  if (quality < c.quality) {
    EXPECT_GT(encoded[quality + 1].size(), limit) << "quality " << quality + 1 << " fits too";
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, SizeLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });
// --- other formats: streamed where they give rows, the same bytes ----------

struct ReaderCase {
  const char* file;  // in tests/data
  TConversionRequest settings;
  int orientation = 1;  // what exiftool reads in the file
};
const ReaderCase kReaderCases[] = {
    {"png/rgb8.png", Percent(50)},
    {"png/rgba16.png", Sides(29, 5)},
    {"png/gray4.png", Percent(100)},
    {"png/palette4-trns.png", Percent(70)},
    {"png/interlaced-rgba16.png", Percent(50)},  // held whole
    {"png/exif-orientation6.png", Percent(50), 6},  // held whole and turned
};

class ReadersThroughTheRun : public ::testing::TestWithParam<ReaderCase> {};

// A picture of any format gives, streamed or held whole, the bytes of its
// whole raster turned upright, resized by the engine and encoded; the
// background colour reaches the reader.
TEST_P(ReadersThroughTheRun, GiveTheBytesOfTheWholeRaster) {
  const ReaderCase& c = GetParam();
  const std::string path = QUORVEL_TEST_DATA_DIR "/" + std::string(c.file);
  TConversionRequest options = c.settings;
  options.Background = {40, 90, 160};
  // The pixels' bytes: what the metadata becomes is the policy's test.
  options.Metadata = TMetadataPolicy::mpNone;
  TPictureSlot slot;
  LoadPicture(slot, path);
  ASSERT_EQ(slot.state, TPictureState::psLoaded) << slot.skipReason;

  // The definition: the reader's whole raster.
  TDecodeRequest request;
  request.background = options.Background;
  Bitmap buffer;
  Bitmap whole = slot.reader->ReadPicture(request, buffer);
  TurnUpright(whole, TOrientation::FromExif(c.orientation));
  const std::optional<TTargetSize> target = ComputeTargetSize(whole.Width(), whole.Height(), c.settings);
  if (target && *target != TTargetSize{whole.Width(), whole.Height()}) {
    ResizeBitmapInPlace(whole, nullptr, target->width, target->height, TResampleMode::rmMitchell);
  }

  TWorkBuffers buffers;
  MakePicture(slot, buffers, options, [] { return 1; });
  ASSERT_EQ(slot.state, TPictureState::psEncoded);
  EXPECT_EQ(WrittenBytes(slot.writer), EncodedBytes(whole, c.settings.Quality));
}

INSTANTIATE_TEST_SUITE_P(Files, ReadersThroughTheRun, ::testing::ValuesIn(kReaderCases), [](const auto& info) {
  std::string name = info.param.file;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
});

#if QUORVEL_FORMAT_LIBRARIES
// A HEIF is turned by its own transformations, whatever its Exif
// orientation says, and its output's densities of pixels on the sensor
// follow the turn libheif made. Worked by hand: exiftool gives each file
// FocalPlaneXResolution 4000 and FocalPlaneYResolution 2000 and an
// orientation that disagrees with its transformations; at 100 %,
// metadata.heic (no transformation, Exif orientation 6) is not turned and
// keeps them, rotated.heic (a quarter turn, Exif orientation 1) is turned on
// its side, so that its new width takes the old height's density. Both
// outputs say orientation 1, as their pixels stand upright.
TEST(HeifMetadata, DensitiesFollowTheTurnLibheifMadeNotTheExifOrientation) {
  QUORVEL_REQUIRE_EXIFTOOL();
  const struct {
    const char* file;
    const char* exifOrientation;
    const char* x;
    const char* y;
  } cases[] = {
      {"metadata.heic", "6", "4000", "2000"},
      {"rotated.heic", "1", "2000", "4000"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::CopyFile(QUORVEL_TEST_DATA_DIR "/heif/" + std::string(c.file), folder / c.file);
    const std::string tagging = "exiftool -q -overwrite_original -IFD0:Orientation#=" + std::string(c.exifOrientation) +
                                " -ExifIFD:FocalPlaneXResolution=4000 -ExifIFD:FocalPlaneYResolution=2000 '" +
                                folder / c.file + "'";
    ASSERT_EQ(std::system(tagging.c_str()), 0) << tagging;
    TPictureSlot slot;
    LoadPicture(slot, folder / c.file);
    ASSERT_EQ(slot.state, TPictureState::psLoaded) << slot.skipReason;
    TWorkBuffers buffers;
    TConversionRequest request = Percent(100);
    request.Metadata = TMetadataPolicy::mpAll;
    MakePicture(slot, buffers, request, [] { return 1; });
    ASSERT_EQ(slot.state, TPictureState::psEncoded) << c.file;
    slot.writer.WriteJpegFile(folder / "out.jpg");
    std::map<std::string, std::string> tags = test::ExifToolTags(folder / "out.jpg");
    EXPECT_EQ(tags["ExifIFD:FocalPlaneXResolution"], c.x) << c.file;
    EXPECT_EQ(tags["ExifIFD:FocalPlaneYResolution"], c.y) << c.file;
    EXPECT_EQ(tags["IFD0:Orientation"], "1") << c.file;
  }
}
#endif

// What becomes of settings outside the window's ranges is the same for a
// streamed JPEG source and a picture held whole (a bitmap file, or a JPEG
// source turned upright), since the user sees one program.
class EverySourceWay : public ::testing::Test {
 protected:
  EverySourceWay() {
    test::WriteBytes(folder / "in.jpg", test::MakeJpeg(Jpeg(37, 23), Samples(37 * 23 * 3)));
    // The same with Exif orientation 2 (mirrored), in big-endian TIFF.
    test::JpegFixture mirrored = Jpeg(37, 23);
    mirrored.markers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0}}};
    test::WriteBytes(folder / "mirrored.jpg", test::MakeJpeg(mirrored, Samples(37 * 23 * 3)));
  }
  static std::vector<std::uint8_t> Samples(std::size_t count) {
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(i * 29);
    return samples;
  }
  // Makes the picture with settings three ways: the JPEG file streamed; the
  // same picture held whole (an orientation that mirrors it takes the
  // whole-raster way); its decoded raster as a bitmap file gives one.
  std::vector<TPictureSlot*> MakeEveryWay(const TConversionRequest& settings) {
    LoadPicture(streamed, folder / "in.jpg");
    LoadPicture(whole, folder / "mirrored.jpg");
    EXPECT_EQ(whole.reader->Header().pendingTurn.Exif(), 2);
    Bitmap decoded;
    TJPEGReader reader;
    reader.ReadJpegFile(folder / "in.jpg");
    reader.DecodeToBitmap(decoded);
    LoadBitmap(bitmap, decoded);
    for (TPictureSlot* slot : {&streamed, &whole, &bitmap}) {
      MakePicture(*slot, buffers, settings, [] { return 1; });
    }
    return {&streamed, &whole, &bitmap};
  }
  test::TempFolder folder;
  TPictureSlot streamed, whole, bitmap;
  TWorkBuffers buffers;
};

// A negative side (the window's boxes take one) fails every picture with
// the same message, however the picture is made.
TEST_F(EverySourceWay, NegativeSideFailsWithOneMessage) {
  const struct {
    TConversionRequest settings;
    const char* message;
  } cases[] = {
      {Sides(-100, 0), "Invalid picture size -100 x -62: sides must not be negative"},
      // Its area alone would pass the raster limit.
      {Sides(-20000, -20000), "Invalid picture size -20000 x -20000: sides must not be negative"},
  };
  for (const auto& c : cases) {
    for (TPictureSlot* slot : MakeEveryWay(c.settings)) {
      ASSERT_EQ(slot->state, TPictureState::psFailed) << c.message;
      try {
        std::rethrow_exception(slot->error);
      } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), c.message);
      }
    }
  }
}

TEST_F(EverySourceWay, QualityOutsideTheSliderIsHeldInItsRange) {
  for (const auto& [given, held] : {std::pair{300, 100}, std::pair{-5, 0}}) {
    std::vector<std::string> bytes;
    for (TPictureSlot* slot : MakeEveryWay(Percent(50, held))) bytes.push_back(WrittenBytes(slot->writer));
    std::vector<TPictureSlot*> made = MakeEveryWay(Percent(50, given));
    for (std::size_t way = 0; way < made.size(); ++way) {
      ASSERT_EQ(made[way]->state, TPictureState::psEncoded) << given;
      EXPECT_EQ(WrittenBytes(made[way]->writer), bytes[way]) << "quality " << given << ", way " << way;
    }
  }
}

}  // namespace
}  // namespace quorvel

/*
 * Checks the JPEG reader and writer by pushing small pictures through real files in temporary
 * folders and comparing the outcome byte by byte or within a few levels. Expected results come
 * from libjpeg called directly through the fixtures, from a stored golden file, or from a second
 * route through the same classes, such as rows against a whole raster. A reader must first read a
 * file, after which it can decode whole bitmaps or hand out rows repeatedly. A writer takes a
 * source bitmap or a run of rows, encodes a bitmap when Compress or the first write asks for it,
 * and keeps that stream until a new source or row start replaces it. Helpers at the start of a
 * section build files, split streams into markers and compare rasters for the tests after them.
 */
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "encoder_golden.h"
#include "jpeg_fixtures.h"
#include "core/errors.h"
#include "support/temp_folder.h"

#if !defined(_WIN32)
#include "support/file_size_limit.h"
#endif

namespace quorvel {
namespace {

using test::JpegFixture;
using test::MakeJpeg;
using test::Pattern;
using test::PhotoLikeSamples;
using test::Quadrants;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Reads and decodes a JPEG held in memory through a file, as the run does.
Bitmap Decode(const Bytes& file) {
  // The folder is declared first and so outlives the reader, which goes back to the file on disk
  // when it decodes.
  TempFolder dir;
  WriteBytes(dir / "in.jpg", file);
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "in.jpg");
  Bitmap bitmap;
  reader.DecodeToBitmap(bitmap);
  return bitmap;
}

// Encodes through WriteJpegFile and returns the file's bytes.
Bytes Encode(const Bitmap& source, std::uint8_t quality, const TJpegCoding& coding = {}) {
  // Nothing is encoded until WriteJpegFile, so the quality and coding set here are in force when
  // the codec runs. No profile or metadata is passed, which makes this stream the plain reference
  // for the tests that expect blocks to be left out.
  TempFolder dir;
  TJPEGWriter writer;
  writer.SetJpegQuality(quality);
  writer.SetCoding(coding);
  writer.SetSourceBitmap(source);
  writer.WriteJpegFile(dir / "out.jpg");
  return ReadBytes(dir / "out.jpg");
}

// Runs the action and turns an EJPEG into its number; 0 means that nothing was thrown, and other
// exception types pass through to the test. The message is checked on the way: for code 42 it must
// open with the 17 characters "JPEG-Fehler #42 (", hold at least one more character and end with a
// closing bracket, so 19 characters is the least that passes.
int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EJPEG& error) {
    // The specified text first, then the library's own words for the code.
    const std::string what = error.what();
    const std::string code = "JPEG-Fehler #" + std::to_string(error.Code()) + " (";
    EXPECT_EQ(what.substr(0, code.size()), code);
    EXPECT_GT(what.size(), code.size() + 1) << what;
    EXPECT_EQ(what.back(), ')') << what;
    return error.Code();
  }
  return 0;
}

// Pattern's pixels as red, green, blue samples, for the library directly.
Bytes PatternRgbSamples(int width, int height) {
  // The casts keep the low eight bits, so the colours wrap on larger pictures. At x = 36, y = 22
  // the sample is 252, 242 and 24, the last being 792 less three times 256.
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      samples.push_back(static_cast<std::uint8_t>(x * 7));
      samples.push_back(static_cast<std::uint8_t>(y * 11));
      samples.push_back(static_cast<std::uint8_t>(x * y));
    }
  }
  return samples;
}

// --- the library's error codes ----------------------------------------------

TEST(JpegErrors, EmptyFileReadsAndFailsToDecodeWithCode42) {
  ASSERT_EQ(JERR_INPUT_EMPTY, 42);  // the code users of the 6b library know
  TempFolder dir;
  WriteBytes(dir / "empty.jpg", Bytes{});
  TJPEGReader reader;
  // This call stands outside CodeOf because it must succeed: an empty file is accepted as data,
  // and the error comes only when a decode or a row start needs its contents.
  reader.ReadJpegFile(dir / "empty.jpg");
  Bitmap bitmap;
  EXPECT_EQ(CodeOf([&] { reader.DecodeToBitmap(bitmap); }), 42);
  EXPECT_EQ(CodeOf([&] { reader.StartRows(); }), 42);
}

// Unlike the empty file, bytes that do not begin with the JPEG start marker FF D8 already fail in
// ReadJpegFile, before any decode is asked for.
TEST(JpegErrors, OtherFormatFailsToReadWithCode53) {
  ASSERT_EQ(JERR_NO_SOI, 53);
  TempFolder dir;
  const Bytes bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  WriteBytes(dir / "picture.img", bmp);
  TJPEGReader reader;
  EXPECT_EQ(CodeOf([&] { reader.ReadJpegFile(dir / "picture.img"); }), 53);
}

// The bad file is a start marker directly followed by an end marker, a valid opening without a
// picture. After that failure the reader must answer like one holding no data, with width 0 and
// the empty-input code, and not fall back on good.jpg.
TEST(JpegErrors, FailedReadKeepsNothingOfTheFileBefore) {
  TempFolder dir;
  WriteBytes(dir / "good.jpg", MakeJpeg({}, Bytes(16 * 16 * 3, 200)));
  WriteBytes(dir / "bad.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "good.jpg");
  EXPECT_EQ(CodeOf([&] { reader.ReadJpegFile(dir / "bad.jpg"); }), JERR_NO_IMAGE);
  EXPECT_EQ(reader.Width(), 0);
  Bitmap bitmap;
  EXPECT_EQ(CodeOf([&] { reader.DecodeToBitmap(bitmap); }), JERR_INPUT_EMPTY);
}

// The library can write two components when both colour spaces are unknown, which gives a
// well-formed file that has no conversion to the reader's output. The refusal is the library's own
// conversion error, not a complaint about the file's structure.
TEST(JpegErrors, TwoComponentFileIsRefused) {
  JpegFixture fixture;
  fixture.inputComponents = 2;
  fixture.inputSpace = JCS_UNKNOWN;
  fixture.fileSpace = JCS_UNKNOWN;
  const Bytes file = MakeJpeg(fixture, Bytes(16 * 16 * 2, 90));
  EXPECT_EQ(CodeOf([&] { Decode(file); }), JERR_CONVERSION_NOTIMPL);
}

TEST(JpegErrors, MissingFileAndFolderFailToOpen) {
  TempFolder dir;
  TJPEGReader reader;
  // Both paths must give the same exception type and text, apart from the system's reason. The
  // non-fatal ADD_FAILURE lets the loop go on to the folder when the missing file was wrongly
  // read.
  for (const auto& [path, errorNumber] : {std::pair{(dir / "missing.jpg"), ENOENT},
                                          std::pair{dir.Path(), EISDIR}}) {
    try {
      reader.ReadJpegFile(path);
      ADD_FAILURE() << path << " read";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(error.what(), "Datei " + path + " kann nicht geöffnet werden. " +
                                  SystemErrorText(errorNumber));
    }
  }
}

// The picture is encoded at 16 x 16 and only its frame header is changed to claim 20000 x 20000.
// That is 400,000,000 pixels, above Bitmap::kMaxPixels, so the refusal has to follow from the
// claimed size alone.
TEST(JpegErrors, PictureAboveTheRasterLimitIsRefusedBeforeDecoding) {
  Bytes file = MakeJpeg({}, Bytes(16 * 16 * 3, 200));
  // The bound i + 9 keeps the write to file[i + 8] inside the file. After the two marker bytes
  // come two of length and one of precision, which puts the height at i + 5 and the width at i +
  // 7, high byte first: 20000 is 0x4E20.
  for (std::size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {  // frame header: height, then width
      file[i + 5] = 0x4E, file[i + 6] = 0x20;      // 20000
      file[i + 7] = 0x4E, file[i + 8] = 0x20;
      break;
    }
  }
  try {
    Decode(file);
    FAIL() << "decoded 20000 x 20000";
  } catch (const EOutOfResources& error) {
    EXPECT_STREQ(error.what(), "Systemressourcen erschöpft.");
  }
}

// --- decoding -----------------------------------------------------------------

struct ColourCase {
  // The name becomes part of the test's name, so within a table it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  JpegFixture fixture;
  // Top-left, top-right, bottom-left, bottom-right, in the file's components.
  std::vector<std::vector<std::uint8_t>> quadrants;
};

// GoogleTest finds this overload by argument type and prints the name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

// With 64 x 64 pixels a quadrant is 32 pixels wide, a multiple of the 16-pixel unit of 4:2:0, so
// no coded block mixes two colours. The adjustment runs last and can therefore override anything
// set here; an empty function is skipped.
JpegFixture Fixture(J_COLOR_SPACE input, int components, J_COLOR_SPACE file,
                    std::function<void(JpegFixture&)> adjust = {}) {
  JpegFixture fixture;
  fixture.width = 64;
  fixture.height = 64;
  fixture.inputSpace = input;
  fixture.inputComponents = components;
  fixture.fileSpace = file;
  if (adjust) adjust(fixture);
  return fixture;
}

// Must stay above kColourCases, which copies it during static initialisation: objects in one
// source file are initialised in the order of their definitions.
const std::vector<std::vector<std::uint8_t>> kRgbQuadrants = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// The quadrant samples differ with the file's colour space, but describe the same red, green, blue
// and white, so one expected table serves the whole list. In plain CMYK red is {0, 255, 255, 0},
// full magenta and yellow; in the inverted form the same red is {255, 0, 0, 255}.
const ColourCase kColourCases[] = {
    {"YCbCr", Fixture(JCS_RGB, 3, JCS_YCbCr), kRgbQuadrants},
    {"MarkedRgb", Fixture(JCS_RGB, 3, JCS_RGB), kRgbQuadrants},
    {"Arithmetic", Fixture(JCS_RGB, 3, JCS_YCbCr, [](JpegFixture& f) { f.arithmetic = true; }),
     kRgbQuadrants},
    {"Progressive", Fixture(JCS_RGB, 3, JCS_YCbCr, [](JpegFixture& f) { f.progressive = true; }),
     kRgbQuadrants},
    // Adobe's CMYK is stored inverted: 255 is no ink.
    {"AdobeInvertedCmyk", Fixture(JCS_CMYK, 4, JCS_CMYK),
     {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
    {"AdobeYcck", Fixture(JCS_CMYK, 4, JCS_YCCK),
     {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
    {"PlainCmyk", Fixture(JCS_CMYK, 4, JCS_CMYK, [](JpegFixture& f) { f.adobeMarker = false; }),
     {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 0}}},
};

class ColourFiles : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourFiles, DecodeToBlueGreenRed) {
  const ColourCase& c = GetParam();
  const JpegFixture& f = c.fixture;
  const Bitmap bitmap =
      Decode(MakeJpeg(f, Quadrants(f.width, f.height, f.inputComponents, c.quadrants)));
  ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  ASSERT_EQ(bitmap.Width(), 64);
  ASSERT_EQ(bitmap.Height(), 64);
  // Quadrant centres, as blue, green, red bytes: red, green, blue, white.
  const int expected[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  // The points lie 16 pixels from the nearest colour border, out of reach of the smoothing that
  // chroma upsampling does there. What remains is the loss of quantization and colour conversion,
  // covered by the tolerance of 6.
  const int centres[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
  for (int q = 0; q < 4; ++q) {
    const std::uint8_t* pixel = bitmap.ScanLine(centres[q][1]) + 3 * centres[q][0];
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(pixel[channel], expected[q][channel], 6) << "quadrant " << q << " byte " << channel;
    }
  }
}

// The generator replaces GoogleTest's running numbers with the case names, so a failing colour
// space can be read from the test's name and chosen with a filter.
INSTANTIATE_TEST_SUITE_P(Jpeg, ColourFiles, testing::ValuesIn(kColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A progressive file carries the same quantized coefficients as its sequential twin, spread over
// several scans. Exact equality therefore shows that the decode took in the last scan and did not
// stop at a coarse early one. The sides, 37 and 23, also leave partly filled blocks at the right
// and bottom.
TEST(JpegDecode, ProgressiveFileDecodesCompletelyLikeItsSequentialTwin) {
  JpegFixture fixture;
  fixture.width = 37;
  fixture.height = 23;
  const Bytes samples = PatternRgbSamples(37, 23);
  const Bitmap sequential = Decode(MakeJpeg(fixture, samples));
  fixture.progressive = true;
  const Bitmap progressive = Decode(MakeJpeg(fixture, samples));
  for (int y = 0; y < 23; ++y) {
    ASSERT_EQ(Bytes(sequential.ScanLine(y), sequential.ScanLine(y) + 37 * 3),
              Bytes(progressive.ScanLine(y), progressive.ScanLine(y) + 37 * 3))
        << "row " << y;
  }
}

TEST(JpegDecode, GrayscaleGivesDitheredPaletteOf236Levels) {
  // Levels are j * 255 / 235 rounded; pick a gray that lies between two.
  auto level = [](int j) { return (j * 255 + 117) / 235; };
  // The search starts at 64 and stops at 70: 70 * 235 / 255 is 64, and levels 64 and 65 are 69 and
  // 71. The values 64 to 69 are passed over because each is itself a level, which would let a flat
  // result pass without any dithering.
  int gray = 64;
  while (level(gray * 235 / 255) == gray || level(gray * 235 / 255 + 1) == gray) ++gray;
  JpegFixture fixture;
  fixture.width = 64;
  fixture.height = 64;
  fixture.inputComponents = 1;
  fixture.inputSpace = JCS_GRAYSCALE;
  fixture.fileSpace = JCS_GRAYSCALE;
  const Bitmap bitmap = Decode(MakeJpeg(fixture, Bytes(64 * 64, static_cast<std::uint8_t>(gray))));

  ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(bitmap.Palette().size(), 236u);
  for (int j = 0; j < 236; ++j) {
    const TPaletteEntry& entry = bitmap.Palette()[j];
    ASSERT_EQ(entry.red, level(j)) << j;
    ASSERT_EQ(entry.green, level(j)) << j;
    ASSERT_EQ(entry.blue, level(j)) << j;
  }
  // Floyd-Steinberg: only the two neighbouring levels, mixed to the gray.
  std::vector<int> seen(256, 0);
  // The palette is looked up first, so the sum is of gray values and not of palette indexes.
  double sum = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int value = bitmap.Palette()[bitmap.ScanLine(y)[x]].red;
      ++seen[value];
      sum += value;
    }
  }
  // For the gray of 70 both 69 and 71 must occur, nothing else may, and the mean must stay within
  // half a level of 70. Plain rounding to one neighbour would fail the first checks, and a wrong
  // mixture would fail the last.
  EXPECT_GT(seen[level(gray * 235 / 255)], 0);
  EXPECT_GT(seen[level(gray * 235 / 255 + 1)], 0);
  EXPECT_EQ(seen[level(gray * 235 / 255)] + seen[level(gray * 235 / 255 + 1)], 64 * 64);
  EXPECT_NEAR(sum / (64 * 64), gray, 0.5);
}

TEST(JpegDecode, FileCutInItsScanDataEndsInFlatGray) {
  JpegFixture fixture;
  fixture.width = 64;
  fixture.height = 64;
  // The whole picture is one red, so the rows can differ only through the missing data.
  Bytes file = MakeJpeg(fixture, Quadrants(64, 64, 3, {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}}));
  std::size_t scanStart = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      // The length field counts its own two bytes, so the coded data begins at i + 2 + length.
      // With a length of 12, for instance, it starts 14 bytes after the FF of the marker.
      scanStart = i + 2 + (file[i + 2] << 8 | file[i + 3]);
      break;
    }
  }
  ASSERT_GT(scanStart, 0u);
  // The headers stay whole and a quarter of the coded data is kept, so reading succeeds and the
  // end of input is met in the middle of decoding. The top row then still shows red, whose byte is
  // the third of a pixel.
  file.resize(scanStart + (file.size() - scanStart) / 4);

  const Bitmap bitmap = Decode(file);
  const std::uint8_t* top = bitmap.ScanLine(0);
  EXPECT_NEAR(top[2], 255, 3);
  EXPECT_NEAR(top[1], 0, 3);
  const std::uint8_t* bottom = bitmap.ScanLine(63);
  // Blocks for which no data came decode to the middle value 128 in the three channels. The
  // comparison is exact because no coded picture is involved in them.
  for (int x = 0; x < 64 * 3; ++x) ASSERT_EQ(bottom[x], 128) << "byte " << x;
}

// --- the reader's and the writer's states -------------------------------------

TEST(JpegStates, ReaderHoldsAFileOrNothing) {
  TempFolder dir;
  WriteBytes(dir / "a.jpg", MakeJpeg({}, Bytes(16 * 16 * 3, 200)));
  WriteBytes(dir / "bad.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  WriteBytes(dir / "empty.jpg", Bytes{});
  TJPEGReader reader;
  Bitmap bitmap;
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsEmpty);
  reader.ReadJpegFile(dir / "a.jpg");
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
  reader.DecodeToBitmap(bitmap);
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);

  // The reader holds a.jpg at this point; the failed read must drop it and go to rsEmpty, not stay
  // with the older file.
  EXPECT_NE(CodeOf([&] { reader.ReadJpegFile(dir / "bad.jpg"); }), 0);
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsEmpty);
  // An empty file counts as data, although a decode of it fails. rsData therefore says that a file
  // was read, not that it holds a picture.
  reader.ReadJpegFile(dir / "empty.jpg");
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
}

TEST(JpegStates, WriterEncodesEachSourceOnce) {
  TempFolder dir;
  TJPEGWriter writer;
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsEmpty);
  writer.WriteJpegFile(dir / "nothing.jpg");  // no source: an empty file
  // Writing without a source leaves an empty stream behind as the finished data, so the state
  // moves on without the codec having run; the later expectation of one run counts only the real
  // encoding.
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsData);
  EXPECT_TRUE(ReadBytes(dir / "nothing.jpg").empty());

  writer.SetSourceBitmap(Pattern(37, 23));
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsSource);
  writer.Compress();
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsSourceAndData);
  EXPECT_EQ(writer.TakeSourceBitmap().Width(), 37);
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsData);
  // There is no source any more and the stream is finished, so this call has nothing to do. The
  // run count staying at 1 shows that it neither encodes again nor fails.
  writer.Compress();
  EXPECT_EQ(writer.CodecRuns(), 1);

  // Setting a source discards the stream of the one before. When this source is then taken back
  // unencoded, the writer holds neither and is wsEmpty; the write that follows gives an empty file
  // and not the older picture's bytes.
  writer.SetSourceBitmap(Pattern(37, 23));
  EXPECT_EQ(writer.TakeSourceBitmap().Width(), 37);  // before encoding: nothing is left
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsEmpty);
  writer.WriteJpegFile(dir / "taken.jpg");
  EXPECT_TRUE(ReadBytes(dir / "taken.jpg").empty());
  EXPECT_EQ(writer.CodecRuns(), 1);
}

// --- encoding -----------------------------------------------------------------

std::string GoldenPath() { return std::string(QUORVEL_TEST_DATA_DIR) + "/" + test::kEncoderGoldenName; }

// A change detector, not a check of what is right: the golden file was
// written by this encoder (write_encoder_golden), so it only says that the
// bytes are no longer those of the day it was written. Whether bytes are
// right, the library's own encoding (the next test) and the structure
// tests say. The float DCT may round differently in another libjpeg build;
// if so, check the change with those and write the file anew.
TEST(JpegEncodeChangeDetector, BytesAreThoseOfTheGoldenFile) {
  const Bytes encoded =
      Encode(Pattern(test::kEncoderGoldenWidth, test::kEncoderGoldenHeight), test::kEncoderGoldenQuality);
  const Bytes golden = ReadBytes(GoldenPath());
  ASSERT_FALSE(golden.empty()) << GoldenPath() << " is missing";
  EXPECT_EQ(encoded, golden);
}

// Equal bytes need equal parameters on both sides: quality 75, the float DCT and the library's
// default 4:2:0 sampling. The partly filled edge blocks of 37 x 23 bring the padding into the
// comparison too, so the writer must extend rows and columns just as the library does.
TEST(JpegEncode, BytesAreThoseOfTheLibraryGivenRedGreenBlue) {
  JpegFixture fixture;
  fixture.width = 37;
  fixture.height = 23;
  fixture.quality = 75;
  fixture.floatDct = true;
  EXPECT_EQ(Encode(Pattern(37, 23), 75), MakeJpeg(fixture, PatternRgbSamples(37, 23)));
}

// Each coding choice gives the library's own stream for its parameters,
// from the whole raster and from rows alike, as the default does (the test
// above, and JpegRows for the rows).
struct CodingCase {
  const char* name;
  TJpegCoding coding;
  // Makes the same choice in the fixture that `coding` makes in the writer. A plain function
  // pointer is enough, since the lambdas in the table capture nothing.
  void (*set)(JpegFixture&);
};
// A case states one choice twice, for the writer and for the library, and the two must be changed
// together. The designated initialisers have to follow the order in which TJpegCoding declares its
// fields.
const CodingCase kCodingCases[] = {
    {"OptimizedHuffman", {.optimizeHuffman = true}, [](JpegFixture& f) { f.optimizeCoding = true; }},
    {"Progressive", {.progressive = true}, [](JpegFixture& f) { f.progressive = true; }},
    {"Sampling422", {.subsampling = TChromaSubsampling::cs422}, [](JpegFixture& f) { f.halfWidthChroma = true; }},
    {"Sampling444", {.subsampling = TChromaSubsampling::cs444}, [](JpegFixture& f) { f.fullChroma = true; }},
    {"ProgressiveOptimized444",
     {.optimizeHuffman = true, .progressive = true, .subsampling = TChromaSubsampling::cs444},
     [](JpegFixture& f) { f.optimizeCoding = f.progressive = f.fullChroma = true; }},
};
class JpegCodings : public testing::TestWithParam<CodingCase> {};

// Starts from the parameters of the default comparison, lets the case alter them, and holds two
// routes against the library's one stream: the whole raster through Encode, and rows through
// StartRows and WriteRows.
TEST_P(JpegCodings, AreTheLibrarysOwnStream) {
  JpegFixture fixture;
  fixture.width = 37;
  fixture.height = 23;
  fixture.quality = 75;
  fixture.floatDct = true;
  GetParam().set(fixture);
  const Bytes expected = MakeJpeg(fixture, PatternRgbSamples(37, 23));
  const Bitmap picture = Pattern(37, 23);
  EXPECT_EQ(Encode(picture, 75, GetParam().coding), expected);

  TempFolder dir;
  TJPEGWriter writer;
  writer.SetJpegQuality(75);
  writer.SetCoding(GetParam().coding);
  writer.StartRows(37, 23);
  std::vector<const std::uint8_t*> rows;
  // ScanLine(0) is the top of the picture, and rows are handed over from the top. The pointers
  // refer to the bitmap's own memory, so the bitmap must live until WriteRows has returned.
  for (int y = 0; y < 23; ++y) rows.push_back(picture.ScanLine(y));
  writer.WriteRows(rows);
  writer.WriteJpegFile(dir / "rows.jpg");
  EXPECT_EQ(ReadBytes(dir / "rows.jpg"), expected);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegCodings, testing::ValuesIn(kCodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Segment {
  std::uint8_t marker;
  Bytes body;  // without the length field
};

// Splits a stream into its markers up to the start of scan.
std::vector<Segment> HeaderSegments(const Bytes& file) {
  // Walks from marker to marker, starting behind the two bytes of the start marker. A length
  // counts itself, so a body runs from i + 4 to i + 2 + length, where the next marker begins: a
  // JFIF segment at 2 with length 16 has a 14-byte body and is followed at 20. Callers must pass a
  // stream whose header segments are whole.
  std::vector<Segment> segments;
  std::size_t i = 2;
  while (i + 4 <= file.size() && file[i] == 0xFF) {
    const std::uint8_t marker = file[i + 1];
    const std::size_t length = file[i + 2] << 8 | file[i + 3];
    segments.push_back({marker, Bytes(file.begin() + i + 4, file.begin() + i + 2 + length)});
    // The start of scan is recorded and ends the walk, because the coded data behind its header
    // has no length to step over. For a progressive file this means that only the headers up to
    // the first scan are seen.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return segments;
}

TEST(JpegEncode, WritesBaselineJfifStream) {
  const Bytes file = Encode(Pattern(37, 23), 75);
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9);

  std::vector<std::uint8_t> markers;
  for (const Segment& s : HeaderSegments(file)) markers.push_back(s.marker);
  // JFIF, two quantization tables, baseline frame, four Huffman tables, scan.
  EXPECT_EQ(markers, (std::vector<std::uint8_t>{0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));

  // The indexes used below rest on the marker order checked just before: segment 0 is JFIF, 1 and
  // 2 are the quantization tables, 3 is the frame header.
  const std::vector<Segment> segments = HeaderSegments(file);
  // "JFIF\0", version 1.01, density unit 0, density 1 x 1, no thumbnail.
  EXPECT_EQ(segments[0].body, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  // Precision 8, 23 x 37, three components: Y 2x2 table 0, Cb and Cr 1x1 table 1.
  EXPECT_EQ(segments[3].body, (Bytes{8, 0, 23, 0, 37, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
}

// Optimised Huffman tables and the progressive script change how the
// coefficients are coded, not which: the library decodes the same pixels
// from a smaller file. The optimised file stays baseline (SOF0), with
// tables of its own; the progressive one is SOF2.
TEST(JpegCodings, OptimizedAndProgressiveFilesDecodeToTheSamePixelsInFewerBytes) {
  // Neither side is a multiple of 8, and the grain gives the picture fine detail. The comparison
  // of sizes needs this: on a tiny flat picture the larger headers could outweigh what better
  // tables save in the scan.
  const int width = 301, height = 203;
  const Bytes rgb = PhotoLikeSamples(width, height, 40);
  Bitmap photo(width, height, TPixelFormat::pf24bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The fixture samples are red, green, blue and the raster stores blue, green, red, hence the
      // index 2 - c: byte 0 of a pixel takes sample 2.
      for (int c = 0; c < 3; ++c) photo.ScanLine(y)[3 * x + c] = rgb[(static_cast<std::size_t>(y) * width + x) * 3 + 2 - c];
    }
  }
  const Bytes plain = Encode(photo, 85);
  const Bytes optimized = Encode(photo, 85, {.optimizeHuffman = true});
  const Bytes progressive = Encode(photo, 85, {.progressive = true});
  EXPECT_EQ(test::LibraryDecodedSamples(optimized), test::LibraryDecodedSamples(plain));
  EXPECT_EQ(test::LibraryDecodedSamples(progressive), test::LibraryDecodedSamples(plain));
  // Asks for at least three percent less, so a plain stream of 10,000 bytes would need an
  // optimised one below 9,700. The progressive file must merely be smaller.
  EXPECT_LT(optimized.size(), plain.size() * 97 / 100);
  EXPECT_LT(progressive.size(), plain.size());

  const auto markers = [](const Bytes& file) {
    std::vector<std::uint8_t> found;
    for (const Segment& s : HeaderSegments(file)) found.push_back(s.marker);
    return found;
  };
  // Joins the bodies of the Huffman segments into one run of bytes. Equal marker lists with
  // unequal table bytes show that the optimised file differs in the contents of its tables and not
  // in its structure.
  const auto huffmanTables = [](const Bytes& file) {
    Bytes tables;
    for (const Segment& s : HeaderSegments(file)) {
      if (s.marker == 0xC4) tables.insert(tables.end(), s.body.begin(), s.body.end());
    }
    return tables;
  };
  EXPECT_EQ(markers(optimized), markers(plain));  // SOF0, four Huffman tables, one scan
  EXPECT_NE(huffmanTables(optimized), huffmanTables(plain));
  // The frame header stands before the first scan, so the short walk of HeaderSegments is enough
  // to find SOF2 and to rule out SOF0.
  const std::vector<std::uint8_t> progressiveMarkers = markers(progressive);
  EXPECT_NE(std::find(progressiveMarkers.begin(), progressiveMarkers.end(), 0xC2), progressiveMarkers.end());
  EXPECT_EQ(std::find(progressiveMarkers.begin(), progressiveMarkers.end(), 0xC0), progressiveMarkers.end());
}

// Quantization table entries of the stream, in marker order.
Bytes QuantizationEntries(const Bytes& file) {
  // Skips the first byte of a table's body, which gives precision and table number, and takes the
  // rest as entries. This suits the writer's streams, where a segment holds one 8-bit table: two
  // of them make 2 * 64 = 128 entries.
  Bytes entries;
  for (const Segment& s : HeaderSegments(file)) {
    if (s.marker == 0xDB) entries.insert(entries.end(), s.body.begin() + 1, s.body.end());
  }
  return entries;
}

// Qualities outside 1 to 100 behave as the nearer end. At 1 the library's scale is 5000, so even
// the smallest luminance entry, 10, becomes 500 and is held at 255; at 100 the scale is 0 and the
// entries are held at 1. That is why both ends give tables of one repeated value.
TEST(JpegEncode, QualityEnds) {
  const Bitmap picture = Pattern(37, 23);
  EXPECT_EQ(Encode(picture, 0), Encode(picture, 1));
  EXPECT_EQ(QuantizationEntries(Encode(picture, 1)), Bytes(128, 255));
  EXPECT_EQ(QuantizationEntries(Encode(picture, 100)), Bytes(128, 1));
  EXPECT_EQ(Encode(picture, 200), Encode(picture, 100));
}

// Every pixel format and row order encodes as its bottom-up 24-bit picture.
// Rows above one conversion strip, so that strips meet inside the picture.
constexpr int kFormatWidth = 29;
// The width of 29 matters as well: at 1 bit a row takes 3 bytes and 5 bits, at 4 bits 14 and a
// half bytes. The last pixel byte of a row is thus partly used, and the conversion has to stop
// inside it.
constexpr int kFormatHeight = 37;

Bitmap InFormat(Bitmap picture, TPixelFormat format) {
  picture.SetPixelFormat(format);
  return picture;
}

// Changes how the rows are stored, not the picture: the golden-file test for both row orders
// depends on a top-down pattern encoding to the same bytes.
Bitmap TopDown(Bitmap picture) {
  picture.SetTopDown(true);
  return picture;
}

// Builds a palette whose three channels run differently, so that swapped channels or wrong indexes
// change the result; entry 60, for example, is 44, 195, 172. The same 256 entries are passed for
// 1-bit and 4-bit formats too.
Bitmap PaletteSource(TPixelFormat format) {
  Bitmap source(kFormatWidth, kFormatHeight, format);
  std::vector<TPaletteEntry> palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back({static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 37), 0});
  }
  source.SetPalette(palette);
  for (int y = 0; y < kFormatHeight; ++y) {
    // Fills whole row bytes and not pixels, which works alike for 1, 4 and 8 bits and sets several
    // pixels at once in the smaller formats.
    for (std::size_t x = 0; x < source.RowBytes(); ++x) {
      source.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 13 + y * 7);
    }
  }
  return source;
}

// Four bytes a pixel without a palette: device and mask formats.
Bitmap FourByteSource(Bitmap source) {
  // Relies on the caller having fixed the format: only the size is set here, and at four bytes a
  // pixel a row takes 29 * 4 = 116 bytes. The fourth byte of a pixel is filled as well, so an
  // encoder that took it for colour would be noticed.
  source.SetSize(kFormatWidth, kFormatHeight);
  for (int y = 0; y < kFormatHeight; ++y) {
    for (int x = 0; x < kFormatWidth * 4; ++x) source.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 5 + y * 11);
  }
  return source;
}

// The masks cover the three low bytes of a pixel, and the top byte belongs to none of them. The
// format must be set before FourByteSource sizes and fills the raster.
Bitmap CustomMaskSource() {
  Bitmap custom;
  custom.SetCustomFormat(32, TColorMasks{0xFF, 0xFF00, 0xFF0000});
  return FourByteSource(custom);
}

struct FormatCase {
  const char* name;
  // A function and not a ready bitmap, so that the raster is built when its test runs and not
  // during static initialisation.
  std::function<Bitmap()> source;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

const FormatCase kFormatCases[] = {
    {"TopDown24", [] { return TopDown(Pattern(kFormatWidth, kFormatHeight)); }},
    {"Bits15", [] { return InFormat(Pattern(kFormatWidth, kFormatHeight), TPixelFormat::pf15bit); }},
    {"Bits16", [] { return InFormat(Pattern(kFormatWidth, kFormatHeight), TPixelFormat::pf16bit); }},
    {"Bits32", [] { return InFormat(Pattern(kFormatWidth, kFormatHeight), TPixelFormat::pf32bit); }},
    {"Palette1", [] { return PaletteSource(TPixelFormat::pf1bit); }},
    {"Palette4", [] { return PaletteSource(TPixelFormat::pf4bit); }},
    {"Palette8", [] { return PaletteSource(TPixelFormat::pf8bit); }},
    {"TopDownPalette8", [] { return TopDown(PaletteSource(TPixelFormat::pf8bit)); }},
    {"CustomMasks32", CustomMaskSource},
    {"Device", [] { return FourByteSource(Bitmap(1, 1, TPixelFormat::pfDevice)); }},
};

class SourceFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(SourceFormats, EncodeAsTheir24BitPicture) {
  const Bitmap source = GetParam().source();
  ASSERT_EQ(source.Height(), kFormatHeight);
  // Here the bitmap class does the conversion to bottom-up 24-bit, while the writer gets the
  // untouched source. Equal streams mean that the writer's own conversion agrees with
  // SetPixelFormat for that format.
  Bitmap picture = source;
  picture.SetTopDown(false);
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Encode(source, 85), Encode(picture, 85));
}

INSTANTIATE_TEST_SUITE_P(JpegEncode, SourceFormats, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A palette of equal channels is still encoded as three components; a one-component file would
// decode to pf8bit, as the grayscale test shows. The index x * 6 reaches 234 at x = 39 and does
// not wrap, and the channels may drift apart by at most 2.
TEST(JpegEncode, GrayPaletteRasterEncodesWithNeutralColour) {
  Bitmap gray(40, 24, TPixelFormat::pf8bit);
  std::vector<TPaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette[i] = {v, v, v, 0};
  }
  gray.SetPalette(palette);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) gray.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 6);
  }
  const Bitmap decoded = Decode(Encode(gray, 90));
  ASSERT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);  // three components
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t* p = decoded.ScanLine(y) + 3 * x;
      ASSERT_NEAR(p[0], p[2], 2) << x << "," << y;
      ASSERT_NEAR(p[1], p[2], 2) << x << "," << y;
    }
  }
}

TEST(JpegEncode, ThinAndTinyPicturesRoundTrip) {
  // One pixel, one column and one row leave nearly the whole coded block to padding. 17 x 33 goes
  // one pixel beyond a multiple of 16 on both sides, which needs further blocks for a single
  // column and row.
  for (const auto& [width, height] : {std::pair{1, 1}, {1, 19}, {19, 1}, {17, 33}}) {
    Bitmap picture(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = picture.ScanLine(y) + 3 * x;
        p[0] = 40;
        p[1] = 120;
        p[2] = 200;
      }
    }
    const Bitmap decoded = Decode(Encode(picture, 95));
    ASSERT_EQ(decoded.Width(), width);
    ASSERT_EQ(decoded.Height(), height);
    // Looks at the last pixel, the one next to the padding. The picture is a single colour, so
    // values that leaked in from beyond its edge would show here.
    const std::uint8_t* p = decoded.ScanLine(height - 1) + 3 * (width - 1);
    EXPECT_NEAR(p[0], 40, 4) << width << "x" << height;
    EXPECT_NEAR(p[1], 120, 4) << width << "x" << height;
    EXPECT_NEAR(p[2], 200, 4) << width << "x" << height;
  }
}

TEST(JpegEncode, SecondWriteReusesTheStreamUntilANewSource) {
  TempFolder dir;
  TJPEGWriter writer;
  const Bitmap picture = Pattern(37, 23);
  writer.SetSourceBitmap(picture);
  // The quality is set after the source and still counts, because the codec runs only in the first
  // write. Setting it to 10 afterwards leaves the finished stream alone, so b.jpg repeats a.jpg.
  writer.SetJpegQuality(90);
  writer.WriteJpegFile(dir / "a.jpg");
  writer.SetJpegQuality(10);
  writer.WriteJpegFile(dir / "b.jpg");
  EXPECT_EQ(writer.CodecRuns(), 1);
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), ReadBytes(dir / "b.jpg"));

  // The same picture set again is still a new source: it drops the stream and is encoded at the
  // quality now in force, 10, which makes the file smaller.
  writer.SetSourceBitmap(picture);
  writer.WriteJpegFile(dir / "c.jpg");
  EXPECT_EQ(writer.CodecRuns(), 2);
  EXPECT_LT(ReadBytes(dir / "c.jpg").size(), ReadBytes(dir / "a.jpg").size());
}

// A raster without width counts as no picture although its height is 5. The three bytes already in
// the file have to go, and the codec must not run for it.
TEST(JpegEncode, EmptySourceWritesEmptyFile) {
  TempFolder dir;
  WriteBytes(dir / "out.jpg", Bytes{1, 2, 3});
  TJPEGWriter writer;
  writer.SetSourceBitmap(Bitmap(0, 5, TPixelFormat::pf24bit));
  writer.WriteJpegFile(dir / "out.jpg");
  EXPECT_TRUE(ReadBytes(dir / "out.jpg").empty());
  EXPECT_EQ(writer.CodecRuns(), 0);
}

// --- writing the file ---------------------------------------------------------

class JpegWrite : public testing::Test {
 protected:
  // Puts a source in the writer and a recognisable old file at the target, so a test can tell
  // whether the target was replaced, kept or damaged.
  void SetUp() override {
    writer_.SetSourceBitmap(Pattern(37, 23));
    WriteBytes(Out(), kOld);
  }
  std::string Out() const { return (dir_ / "out.jpg"); }
  // The create error puts the path in quotes, unlike the open error that the reader gives.
  std::string CreateErrorText(const std::string& path, int errorNumber) const {
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + SystemErrorText(errorNumber);
  }

  const Bytes kOld = {'o', 'l', 'd'};
  TempFolder dir_;
  TJPEGWriter writer_;
};

TEST_F(JpegWrite, ReplacesTheFileAndLeavesNothingElse) {
  writer_.WriteJpegFile(Out());
  // SetUp sets no quality, so this comparison also fixes the writer's default at 90.
  EXPECT_EQ(ReadBytes(Out()), Encode(Pattern(37, 23), 90));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.jpg"});
}

// Only the file loses its write permission; the folder stays writable. On POSIX, renaming another
// file over this one needs rights on the folder alone, so the refusal expected here has to come
// from the file's own mode.
TEST_F(JpegWrite, ReadOnlyFileIsRefusedAndKept) {
  std::filesystem::permissions(Out(), std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  try {
    writer_.WriteJpegFile(Out());
    ADD_FAILURE() << "wrote over a read-only file";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.what(), CreateErrorText(Out(), EACCES));
  }
  EXPECT_EQ(ReadBytes(Out()), kOld);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.jpg"});
}

TEST_F(JpegWrite, MissingFolderOrFolderInTheWayIsRefused) {
  // The folder "no" does not exist and gives ENOENT, while the folder created on the next line
  // bears the target's name and gives EISDIR.
  const std::string missing = dir_ / "no/out.jpg";
  std::filesystem::create_directory(dir_ / "folder.jpg");
  for (const auto& [path, errorNumber] : {std::pair{missing, ENOENT}, {(dir_ / "folder.jpg"), EISDIR}}) {
    try {
      writer_.WriteJpegFile(path);
      ADD_FAILURE() << path;
    } catch (const EFCreateError& error) {
      EXPECT_EQ(error.what(), CreateErrorText(path, errorNumber));
    }
  }
  // Neither attempt may leave anything: the missing folder has not been created, and no partial
  // file stands beside the old one.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"folder.jpg", "out.jpg"}));
}

#if !defined(_WIN32)
// A full disk, played by a file-size limit: the write fails part-way.
TEST_F(JpegWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  // Noise at quality 100 hardly compresses, so the stream of these 196,608 raster bytes runs well
  // past the limit of 10,000. The generator has a fixed seed and takes the top eight bits of a
  // wrapping 32-bit value (the first byte is 60), which gives the same picture on any run.
  Bitmap noisy(256, 256, TPixelFormat::pf24bit);
  std::uint32_t seed = 1;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256 * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      noisy.ScanLine(y)[x] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  writer_.SetJpegQuality(100);
  writer_.SetSourceBitmap(noisy);

  // The limit holds only around this action, so the checks after it can use files freely. That the
  // old contents survive shows that the new stream does not go straight into the target.
  const std::string message = test::WriteErrorWithFileSizeLimit(10000, [&] { writer_.WriteJpegFile(Out()); });

  // The specified text first, then the system's reason.
  EXPECT_EQ(message, "Stream-Schreibfehler (" + SystemErrorText(EFBIG) + ")");
  EXPECT_EQ(ReadBytes(Out()), kOld);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.jpg"});
}
#endif

// --- reusing memory, scaled decoding, threads ---------------------------------

// Everything a caller can see of a raster: size, format, row order, palette
// and the bytes of every row.
void ExpectSamePicture(const Bitmap& actual, const Bitmap& expected) {
  // A failed ASSERT leaves this helper but not the calling test. The size and format checks come
  // first because the row loop reads both rasters by the expected height and would run past a
  // smaller one.
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  ASSERT_EQ(actual.PixelFormat(), expected.PixelFormat());
  EXPECT_EQ(actual.TopDown(), expected.TopDown());
  EXPECT_EQ(actual.Palette(), expected.Palette());
  for (int y = 0; y < expected.Height(); ++y) {
    ASSERT_EQ(Bytes(actual.ScanLine(y), actual.ScanLine(y) + actual.RowBytes()),
              Bytes(expected.ScanLine(y), expected.ScanLine(y) + expected.RowBytes()))
        << "row " << y;
  }
}

// The samples slope by 3 a column and 1 a row; at 45 x 19 they end at 150, and wider pictures wrap
// at 256.
Bytes GrayJpeg(int width, int height) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.inputComponents = 1;
  fixture.inputSpace = JCS_GRAYSCALE;
  fixture.fileSpace = JCS_GRAYSCALE;
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) samples.push_back(static_cast<std::uint8_t>(x * 3 + y));
  }
  return MakeJpeg(fixture, samples);
}

Bytes ColourJpeg(int width, int height) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  return MakeJpeg(fixture, PatternRgbSamples(width, height));
}

// Targets that held something else before: larger, smaller, another format,
// the other row order, a palette.
std::vector<Bitmap> UsedTargets() {
  // Builds new bitmaps for a call, so a target that one decode has overwritten never serves a
  // second one.
  std::vector<Bitmap> targets;
  targets.emplace_back(200, 150, TPixelFormat::pf24bit);
  targets.emplace_back(3, 2, TPixelFormat::pf32bit);
  Bitmap topDown(50, 9, TPixelFormat::pf16bit);
  topDown.SetTopDown(true);
  targets.push_back(topDown);
  Bitmap palette(60, 60, TPixelFormat::pf8bit);
  // These entries are no gray and so can't occur in the palette of a decoded gray file. A palette
  // left over from the earlier use would show in the comparison, for colour files too, where the
  // fresh picture has its own.
  palette.SetPalette(std::vector<TPaletteEntry>(256, TPaletteEntry{1, 2, 3, 0}));
  targets.push_back(palette);
  Bitmap custom;
  custom.SetCustomFormat(32, TColorMasks{0xFF, 0xFF00, 0xFF0000});
  custom.SetSize(41, 27);
  targets.push_back(custom);
  return targets;
}

TEST(JpegReuse, DecodingIntoAUsedBitmapGivesWhatAFreshOneGets) {
  TempFolder dir;
  WriteBytes(dir / "colour.jpg", ColourJpeg(37, 23));
  WriteBytes(dir / "gray.jpg", GrayJpeg(45, 19));
  for (const char* name : {"colour.jpg", "gray.jpg"}) {
    const Bitmap fresh = Decode(ReadBytes(dir / name));
    // The range keeps the returned vector alive for the whole loop, so the references stay valid.
    // The trace reads the width before the decode, because afterwards all targets have the file's
    // size.
    for (Bitmap& target : UsedTargets()) {
      SCOPED_TRACE(std::string(name) + ", target " + std::to_string(target.Width()) + " wide");
      TJPEGReader reader;
      reader.ReadJpegFile(dir / name);
      reader.DecodeToBitmap(target);
      ExpectSamePicture(target, fresh);
    }
  }
}

// The file is read again for every decode; a failure leaves no picture
// behind that could pass for this file's.
TEST(JpegReuse, EachDecodeReadsTheFileAgainAndFailureEmptiesTarget) {
  TempFolder dir;
  WriteBytes(dir / "a.jpg", ColourJpeg(37, 23));
  WriteBytes(dir / "empty.jpg", Bytes{});
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "a.jpg");
  Bitmap first;
  reader.DecodeToBitmap(first);
  Bitmap second;
  reader.DecodeToBitmap(second);
  ExpectSamePicture(second, first);

  reader.ReadJpegFile(dir / "empty.jpg");
  EXPECT_EQ(CodeOf([&] { reader.DecodeToBitmap(first); }), JERR_INPUT_EMPTY);
  EXPECT_TRUE(first.Empty());
}

TEST(JpegReuse, TakenOverSourcesOfEitherRowOrderEncodeToTheGoldenFile) {
  const Bytes golden = ReadBytes(GoldenPath());
  ASSERT_FALSE(golden.empty());
  TempFolder dir;
  TJPEGWriter writer;
  writer.SetJpegQuality(75);
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    Bitmap source = Pattern(37, 23);
    source.SetTopDown(topDown);
    // Moving hands the raster over instead of leaving a copy here. The next steps show that the
    // writer reads the pixels without changing them, whichever way the rows are stored.
    writer.SetSourceBitmap(std::move(source));
    writer.WriteJpegFile(dir / "out.jpg");
    EXPECT_EQ(ReadBytes(dir / "out.jpg"), golden);

    // The source comes back unchanged; the stream stays and is written again.
    Bitmap back = writer.TakeSourceBitmap();
    Bitmap expected = Pattern(37, 23);
    expected.SetTopDown(topDown);
    ExpectSamePicture(back, expected);
    writer.WriteJpegFile(dir / "again.jpg");
    EXPECT_EQ(ReadBytes(dir / "again.jpg"), golden);

    // A copied source into the memory of an earlier one.
    writer.SetSourceBitmap(back);
    writer.WriteJpegFile(dir / "copy.jpg");
    EXPECT_EQ(ReadBytes(dir / "copy.jpg"), golden);
  }
  // Two encodings for each of the two row orders: the moved source and the copied one. Writing
  // again.jpg adds none, because the stream outlives the source that was taken back.
  EXPECT_EQ(writer.CodecRuns(), 4);
  // The copied source of the last round is still in the writer, and the first take empties it.
  EXPECT_EQ(writer.TakeSourceBitmap().Width(), 37);
  EXPECT_TRUE(writer.TakeSourceBitmap().Empty());  // nothing left to hand back
}

// Compress encodes at once; the bytes stay through a taken-back source and
// a later quality change and are what WriteJpegFile writes.
TEST(JpegReuse, CompressedBytesAreWrittenLaterWithoutEncodingAgain) {
  const Bytes golden = ReadBytes(GoldenPath());
  ASSERT_FALSE(golden.empty());
  TempFolder dir;
  TJPEGWriter writer;
  writer.SetJpegQuality(75);
  writer.SetSourceBitmap(Pattern(37, 23));
  writer.Compress();
  EXPECT_EQ(writer.CodecRuns(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.jpg"));
  Bitmap back = writer.TakeSourceBitmap();
  // Neither the new quality nor the second Compress may touch the finished bytes: there is no
  // source left to encode, and the file written next must still be the golden one of quality 75.
  writer.SetJpegQuality(10);
  writer.Compress();
  writer.WriteJpegFile(dir / "out.jpg");
  EXPECT_EQ(ReadBytes(dir / "out.jpg"), golden);
  EXPECT_EQ(writer.CodecRuns(), 1);

  // A new source is encoded anew, at the quality set now.
  writer.SetSourceBitmap(std::move(back));
  writer.Compress();
  writer.WriteJpegFile(dir / "low.jpg");
  EXPECT_EQ(writer.CodecRuns(), 2);
  EXPECT_LT(ReadBytes(dir / "low.jpg").size(), golden.size());
}

TEST(JpegScale, DecodesAtAFractionWithItsColoursInPlace) {
  TempFolder dir;
  const Bytes quadrants = MakeJpeg(Fixture(JCS_RGB, 3, JCS_YCbCr),
                                   Quadrants(64, 64, 3, kRgbQuadrants));
  WriteBytes(dir / "quadrants.jpg", quadrants);
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "quadrants.jpg");
  // One reader serves the three scales without reading the file again, so a scale takes effect at
  // the next decode. Width() goes on giving the file's own 64 pixels and not the scaled side.
  for (int denominator : {2, 4, 8}) {
    SCOPED_TRACE("1/" + std::to_string(denominator));
    reader.SetDecodeScale(denominator);
    Bitmap bitmap;
    reader.DecodeToBitmap(bitmap);
    EXPECT_EQ(reader.Width(), 64);
    const int side = 64 / denominator;
    ASSERT_EQ(bitmap.Width(), side);
    ASSERT_EQ(bitmap.Height(), side);
    // Quadrant centres, blue-green-red: red, green, blue, white.
    const int expected[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int q = 0; q < 4; ++q) {
      // Gives the quadrant centres at the reduced size: for 1/8 the side is 8 and the points lie
      // at 2 and 6, for 1/2 the side is 32 and they lie at 8 and 24.
      const int x = side / 4 + (q % 2) * side / 2, y = side / 4 + (q / 2) * side / 2;
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(bitmap.ScanLine(y)[3 * x + channel], expected[q][channel], 8)
            << "quadrant " << q << " byte " << channel;
      }
    }
  }
  // Back at full size: the picture of a plain decode, bit for bit.
  reader.SetDecodeScale(1);
  Bitmap full;
  reader.DecodeToBitmap(full);
  ExpectSamePicture(full, Decode(quadrants));
}

TEST(JpegScale, OddSidesRoundUpForColourAndGray) {
  TempFolder dir;
  WriteBytes(dir / "colour.jpg", ColourJpeg(37, 23));
  WriteBytes(dir / "gray.jpg", GrayJpeg(45, 1));
  for (const char* name : {"colour.jpg", "gray.jpg"}) {
    TJPEGReader reader;
    reader.ReadJpegFile(dir / name);
    for (int denominator : {1, 2, 4, 8}) {
      reader.SetDecodeScale(denominator);
      Bitmap bitmap;
      reader.DecodeToBitmap(bitmap);
      // Ties the static calculation to what a decode delivers. The gray file of 45 x 1 becomes 6 x
      // 1 at 1/8, since a side rounds up and never reaches 0.
      EXPECT_EQ(bitmap.Width(), TJPEGReader::ScaledSide(reader.Width(), denominator)) << name << denominator;
      EXPECT_EQ(bitmap.Height(), TJPEGReader::ScaledSide(reader.Height(), denominator)) << name << denominator;
    }
  }
  EXPECT_EQ(TJPEGReader::ScaledSide(37, 8), 5);
  EXPECT_EQ(TJPEGReader::ScaledSide(1, 8), 1);
  EXPECT_EQ(TJPEGReader::ScaledSide(5120, 4), 1280);
}

TEST(JpegScale, FastDecodeScaleIsTheLargestThatKeepsTwiceTheTarget) {
  struct Case {
    std::int32_t width, height, targetWidth, targetHeight;
    int scale;
  };
  // A scale is allowed while both scaled sides are at least twice the target. For 1280 x 720 a
  // half gives 2560 x 1440, exactly twice, and a quarter too little, so 2. One row more in the
  // target asks for 1442 rows and leaves 1. For 25 x 13 the rounded 51 x 26 still meets 50 x 26.
  // Targets without a positive size give 1.
  const Case cases[] = {
      {5120, 2880, 2560, 1440, 1},  // 50 %: a half would be the target itself
      {5120, 2880, 1280, 720, 2},
      {5120, 2880, 1280, 721, 1},   // the height decides
      {5120, 2880, 640, 360, 4},
      {5120, 2880, 100, 100, 8},
      {101, 51, 25, 13, 2},         // scaled sides round up: 51 x 26
      {5120, 2880, 0, 0, 1},
      {5120, 2880, -10, 100, 1},
      {5120, 2880, 6000, 4000, 1},  // enlarging
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TJPEGReader::FastDecodeScale(c.width, c.height, c.targetWidth, c.targetHeight), c.scale)
        << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight;
  }
}

// Fast decoding gives a picture close to the default one but not the same;
// switched off again, the default picture bit for bit.
TEST(JpegScale, FastDecodingIsCloseAndSwitchesBack) {
  TempFolder dir;
  // Smooth colour, as in a photograph, 4:2:0.
  JpegFixture fixture;
  fixture.width = 101;
  fixture.height = 67;
  // The values are chosen not to wrap: the last pixel is 200, 198, 34. A jump from 255 to 0 would
  // put hard edges in the picture, where the two ways of decoding could lie further apart.
  Bytes samples;
  for (int y = 0; y < 67; ++y) {
    for (int x = 0; x < 101; ++x) {
      samples.insert(samples.end(), {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3),
                                     static_cast<std::uint8_t>(200 - x - y)});
    }
  }
  WriteBytes(dir / "colour.jpg", MakeJpeg(fixture, samples));
  const Bitmap exact = Decode(ReadBytes(dir / "colour.jpg"));
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "colour.jpg");
  Bitmap bitmap;
  // Decoding exactly first and then fast into the same bitmap shows that the switch works on a
  // file already read, and that no row of the first result may stand in for the second.
  reader.DecodeToBitmap(bitmap);
  reader.SetFastDecoding(true);
  reader.DecodeToBitmap(bitmap);
  ASSERT_EQ(bitmap.Width(), 101);
  ASSERT_EQ(bitmap.Height(), 67);
  std::int64_t difference = 0;
  for (int y = 0; y < 67; ++y) {
    for (std::size_t i = 0; i < 3 * 101; ++i) difference += std::abs(bitmap.ScanLine(y)[i] - exact.ScanLine(y)[i]);
  }
  // A difference of zero would mean that the switch has no effect. The upper limit is a mean of
  // less than one level over 3 * 101 * 67 = 20,301 bytes.
  EXPECT_GT(difference, 0);
  EXPECT_LT(static_cast<double>(difference) / (3 * 101 * 67), 1.0);

  reader.SetFastDecoding(false);
  reader.DecodeToBitmap(bitmap);
  ExpectSamePicture(bitmap, exact);
}

TEST(JpegScale, OtherDenominatorsAreRefusedAndChangeNothing) {
  TempFolder dir;
  WriteBytes(dir / "colour.jpg", ColourJpeg(37, 23));
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "colour.jpg");
  // Includes 16, a power of two beyond the largest scale, beside zero, an odd and a negative
  // value. The decode afterwards still gives the full 37 columns, so a refused call leaves the
  // former scale in place.
  for (int denominator : {0, 3, 16, -2}) {
    EXPECT_THROW(reader.SetDecodeScale(denominator), EInvalidGraphicOperation) << denominator;
  }
  Bitmap bitmap;
  reader.DecodeToBitmap(bitmap);
  EXPECT_EQ(bitmap.Width(), 37);
}

// Objects on different threads share nothing: each thread's results are
// those of the same work done alone.
TEST(JpegThreads, ObjectsOnDifferentThreadsWorkAtOnce) {
  TempFolder dir;
  WriteBytes(dir / "colour.jpg", ColourJpeg(301, 203));
  WriteBytes(dir / "gray.jpg", GrayJpeg(257, 199));
  auto work = [&](const std::string& name, const std::string& out) {
    TJPEGReader reader;
    TJPEGWriter writer;
    Bitmap picture;
    Bytes last;
    // The picture's memory goes round: moved into the writer, taken back and decoded into again.
    // Repeating this makes state left over from an earlier round visible as a change in the bytes.
    for (int round = 0; round < 8; ++round) {
      reader.ReadJpegFile(dir / name);
      reader.DecodeToBitmap(picture);
      writer.SetSourceBitmap(std::move(picture));
      writer.WriteJpegFile(dir / out);
      picture = writer.TakeSourceBitmap();
      Bytes written = ReadBytes(dir / out);
      // A round that differs from the one before ends the work with an empty result. The
      // comparisons on the main thread then fail, and no GoogleTest check is needed inside the
      // worker threads.
      if (round > 0 && written != last) return Bytes{};
      last = std::move(written);
    }
    return last;
  };
  const Bytes colourAlone = work("colour.jpg", "colour-alone.jpg");
  const Bytes grayAlone = work("gray.jpg", "gray-alone.jpg");
  ASSERT_FALSE(colourAlone.empty());
  ASSERT_FALSE(grayAlone.empty());

  // Declared before the threads, since these write their results into them by reference. The
  // output names differ, so the threads share only input files that nobody writes.
  Bytes colour, gray, colour2;
  std::thread a([&] { colour = work("colour.jpg", "colour-a.jpg"); });
  std::thread b([&] { gray = work("gray.jpg", "gray-b.jpg"); });
  colour2 = work("colour.jpg", "colour-c.jpg");
  // Both joins must come before the comparisons: they wait for the results and make the other
  // threads' writes visible here.
  a.join();
  b.join();
  EXPECT_EQ(colour, colourAlone);
  EXPECT_EQ(colour2, colourAlone);
  EXPECT_EQ(gray, grayAlone);
}


// --- colour profiles and Exif ---------------------------------------------------

Bytes ProfileBytes(std::size_t size) {
  // The bytes are arbitrary, as the tests compare them without reading a profile's meaning. i * 7
  // alone repeats after 256 bytes; the added i >> 9 grows by one every 512, so that byte 0 is 0
  // and byte 512 is 1, and misplaced pieces are less likely to look alike.
  Bytes profile(size);
  for (std::size_t i = 0; i < size; ++i) profile[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return profile;
}

// The markers of a stream up to its first scan, by code.
std::vector<Bytes> MarkersOf(const Bytes& file, std::uint8_t marker) {
  std::vector<Bytes> bodies;
  for (const Segment& s : HeaderSegments(file)) {
    if (s.marker == marker) bodies.push_back(s.body);
  }
  return bodies;
}

// Reads the file with a new reader and checks it.
template <class Check>
void WithReader(const std::string& path, const Check& check) {
  // The reader lives only during this call, so a check must copy out what it wants to keep beyond
  // it.
  TJPEGReader reader;
  reader.ReadJpegFile(path);
  check(reader);
}

struct ProfileCase {
  const char* name;
  std::size_t bytes;
  std::size_t chunks;  // APP2 markers it takes: 65519 profile bytes each
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

// A marker holds 65,533 bytes after its length field, 14 of them the chunk's header, which leaves
// 65,519. The sizes lie on both sides of that limit, and 200,000 needs three full chunks (196,557
// bytes) and a fourth of 3,443.
const ProfileCase kProfileCases[] = {
    {"OneChunk", 3000, 1},
    {"OneFullChunk", 65519, 1},
    {"TwoChunks", 65520, 2},
    {"FourChunks", 200000, 4},
};

// The profile as libjpeg's own jpeg_read_icc_profile joins it: what other
// programs read, independent of our reader.
Bytes LibraryIccProfile(const Bytes& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  // Has to come before jpeg_read_header: the library discards APP2 markers as it passes them
  // unless told to keep them, and would then find no profile.
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  JOCTET* data = nullptr;
  unsigned int length = 0;
  Bytes profile;
  // On success the library allocates the joined profile with malloc and leaves freeing it to the
  // caller. Without a profile `data` stays null, which free accepts, and the function returns an
  // empty vector.
  if (jpeg_read_icc_profile(&info, &data, &length)) profile.assign(data, data + length);
  std::free(data);
  jpeg_destroy_decompress(&info);
  return profile;
}

class IccProfiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(IccProfiles, PassFromSourceToOutputUnchanged) {
  const Bytes profile = ProfileBytes(GetParam().bytes);
  JpegFixture fixture;
  fixture.width = 32;
  fixture.height = 24;
  fixture.iccProfile = profile;
  TempFolder dir;
  const Bytes file = MakeJpeg(fixture, PatternRgbSamples(32, 24));
  WriteBytes(dir / "in.jpg", file);
  // The same picture is encoded once more without the profile and decoded, which gives the pixels
  // to expect when the APP2 chunks are skipped correctly.
  fixture.iccProfile.clear();
  const Bitmap pixels = Decode(MakeJpeg(fixture, PatternRgbSamples(32, 24)));
  WithReader(dir / "in.jpg", [&](TJPEGReader& reader) {
    EXPECT_EQ(reader.IccProfile(), profile);
    // Decoding skips the chunks, also where they span pieces of the file.
    Bitmap decoded;
    reader.DecodeToBitmap(decoded);
    ExpectSamePicture(decoded, pixels);
  });

  TJPEGReader reader;
  reader.ReadJpegFile(dir / "in.jpg");
  Bitmap picture;
  reader.DecodeToBitmap(picture);
  TJPEGWriter writer;
  writer.SetSourceBitmap(picture, reader.IccProfile());
  writer.WriteJpegFile(dir / "out.jpg");
  const Bytes written = ReadBytes(dir / "out.jpg");
  // The chunks stand in the file in the order of their numbers: a reader
  // that joins them as they come, as many do, gets the profile too.
  const std::vector<Bytes> chunks = MarkersOf(written, 0xE2);
  EXPECT_EQ(chunks.size(), GetParam().chunks);
  Bytes joined;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // A chunk begins with 12 bytes of signature, its number counted from 1 and the total number of
    // chunks. The length is asserted first because the lines below index into those 14 bytes.
    ASSERT_GE(chunks[i].size(), 14u);
    EXPECT_EQ(std::string(chunks[i].begin(), chunks[i].begin() + 12), std::string("ICC_PROFILE\0", 12));
    EXPECT_EQ(chunks[i][12], i + 1) << "the number of the chunk in place " << i;
    EXPECT_EQ(chunks[i][13], chunks.size());
    joined.insert(joined.end(), chunks[i].begin() + 14, chunks[i].end());
  }
  EXPECT_EQ(joined, profile) << "the chunks joined in the file's order";
  reader.ReadJpegFile(dir / "out.jpg");
  EXPECT_EQ(reader.IccProfile(), profile);
  EXPECT_EQ(LibraryIccProfile(written), profile) << "as libjpeg itself reads it";
  // The pixels are not converted: they decode as those of an output
  // written without the profile.
  ExpectSamePicture(Decode(written), Decode(Encode(picture, 90)));
}

INSTANTIATE_TEST_SUITE_P(Jpeg, IccProfiles, testing::ValuesIn(kProfileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegProfiles, NoProfileInGivesNoneOut) {
  TempFolder dir;
  WriteBytes(dir / "in.jpg", ColourJpeg(37, 23));
  Bitmap picture;
  WithReader(dir / "in.jpg", [&](TJPEGReader& reader) {
    EXPECT_TRUE(reader.IccProfile().empty());
    reader.DecodeToBitmap(picture);
  });
  const Bytes written = Encode(picture, 90);
  EXPECT_TRUE(MarkersOf(written, 0xE2).empty());

  // Nothing of an earlier file's profile stays with the reader or writer.
  JpegFixture fixture;
  fixture.iccProfile = ProfileBytes(500);
  WriteBytes(dir / "profiled.jpg", MakeJpeg(fixture, Bytes(16 * 16 * 3, 90)));
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "profiled.jpg");
  ASSERT_FALSE(reader.IccProfile().empty());
  TJPEGWriter writer;
  writer.SetSourceBitmap(picture, reader.IccProfile());
  // Forces an encoding that includes the profile, so the writer really has something to forget.
  // The stream for the next source must then equal one from a writer that never saw a profile.
  writer.Compress();
  reader.ReadJpegFile(dir / "in.jpg");
  EXPECT_TRUE(reader.IccProfile().empty());
  writer.SetSourceBitmap(picture, reader.IccProfile());
  writer.WriteJpegFile(dir / "out.jpg");
  EXPECT_EQ(ReadBytes(dir / "out.jpg"), written);
}

TEST(JpegProfiles, BrokenChunksGiveNoProfileAndStillDecode) {
  // Chunk 1 of 2 without its second half.
  const Bytes header = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 2};
  // The header's last two bytes say chunk 1 of 2, and no second one follows; the rest is filler.
  // An incomplete profile is no error: the file reads, the profile is empty and the picture
  // decodes.
  Bytes chunk(header.size() + 100, 0x42);
  std::copy(header.begin(), header.end(), chunk.begin());
  JpegFixture fixture;
  fixture.markers.push_back({JPEG_APP0 + 2, chunk});
  TempFolder dir;
  WriteBytes(dir / "in.jpg", MakeJpeg(fixture, Bytes(16 * 16 * 3, 90)));
  WithReader(dir / "in.jpg", [](TJPEGReader& reader) {
    EXPECT_TRUE(reader.IccProfile().empty());
    Bitmap picture;
    reader.DecodeToBitmap(picture);
    EXPECT_EQ(picture.Width(), 16);
  });
}

TEST(JpegProfiles, ProfileLargerThanAStreamCarriesIsLeftOut) {
  TJPEGWriter writer;
  TempFolder dir;
  // One byte over the limit drops the whole profile and not just its end, so the result equals the
  // stream written without any.
  writer.SetSourceBitmap(Pattern(37, 23), ProfileBytes(TJPEGWriter::kMaxIccProfileBytes + 1));
  writer.WriteJpegFile(dir / "out.jpg");
  EXPECT_EQ(ReadBytes(dir / "out.jpg"), Encode(Pattern(37, 23), 90));
}

Bytes WithHeader(const char* header, std::size_t headerBytes, std::size_t size, std::uint8_t fill) {
  // The length is passed separately because the headers contain zero bytes, where a C string would
  // stop. The rest up to `size` counts on from `fill` by position, so payloads with different
  // fills differ.
  Bytes payload(header, header + headerBytes);
  while (payload.size() < size) payload.push_back(static_cast<std::uint8_t>(fill + payload.size()));
  return payload;
}

TEST(JpegExif, FirstExifApp1PayloadIsHandedOutAsItsTiffBytes) {
  const Bytes xmp = WithHeader("http://ns.adobe.com/xap/1.0/", 29, 200, 1);
  // Five bytes, one short of the six-byte signature: this must be passed over without reading
  // beyond the payload. The XMP payload before it uses APP1 too, so the marker code alone cannot
  // decide what is Exif.
  const Bytes tooShort = {'E', 'x', 'i', 'f', 0};
  const Bytes first = WithHeader("Exif\0\0MM\0*", 10, 60000, 3);  // near the longest marker
  const Bytes second = WithHeader("Exif\0\0II*\0", 10, 300, 5);
  JpegFixture fixture;
  fixture.markers = {{JPEG_APP0 + 1, xmp}, {JPEG_APP0 + 1, tooShort}, {JPEG_APP0 + 1, first},
                     {JPEG_APP0 + 1, second}};
  TempFolder dir;
  WriteBytes(dir / "exif.jpg", MakeJpeg(fixture, Bytes(16 * 16 * 3, 90)));
  JpegFixture plain;
  plain.markers = {{JPEG_APP0 + 1, xmp}};
  WriteBytes(dir / "plain.jpg", MakeJpeg(plain, Bytes(16 * 16 * 3, 90)));

  // The expected bytes leave out the six of the signature and begin with the byte-order mark MM.
  // The second Exif payload begins with II and would show at once if it were taken instead.
  const Bytes firstTiff(first.begin() + 6, first.end());
  WithReader(dir / "exif.jpg", [&](TJPEGReader& reader) { EXPECT_EQ(reader.Metadata().exif, firstTiff); });
  WithReader(dir / "plain.jpg", [](TJPEGReader& reader) { EXPECT_TRUE(reader.Metadata().exif.empty()); });

  // Nothing stays from the file before, whether the next read works or not.
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "exif.jpg");
  reader.ReadJpegFile(dir / "plain.jpg");
  EXPECT_TRUE(reader.Metadata().exif.empty());
  reader.ReadJpegFile(dir / "exif.jpg");
  // The file is missing, so the read fails on opening; even then the metadata of exif.jpg must be
  // gone.
  EXPECT_THROW(reader.ReadJpegFile(dir / "missing.jpg"), EFOpenError);
  EXPECT_TRUE(reader.Metadata().Empty());
  // The output carries no Exif.
  Bitmap picture;
  reader.ReadJpegFile(dir / "exif.jpg");
  reader.DecodeToBitmap(picture);
  EXPECT_TRUE(MarkersOf(Encode(picture, 90), 0xE1).empty());
}

// --- metadata in markers ------------------------------------------------------

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes BigEndian32(std::uint32_t value) {
  // The most significant byte comes first: 70,000 is 0x00011170 and gives 00, 01, 11, 70.
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}
// The explicit lengths keep the zero byte that ends each signature; a string made from the literal
// alone would stop before it.
const Bytes kXmpSignature = Ascii(std::string("http://ns.adobe.com/xap/1.0/\0", 29));
const Bytes kExtendedSignature = Ascii(std::string("http://ns.adobe.com/xmp/extension/\0", 35));
const Bytes kPhotoshopSignature = Ascii(std::string("Photoshop 3.0\0", 14));
// IIM: the record version and a city.
const Bytes kIptc = {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 0x5A, 0, 6, 'A', 'a', 'r', 'h', 'u', 's'};

// The header ahead of the data takes 75 bytes: 35 of signature, 32 of GUID and two numbers of 4.
// `fullLength` is that of the joined packet, not of this piece, and `offset` says where the piece
// belongs in it.
Bytes ExtendedChunk(const std::string& guid, std::uint32_t fullLength, std::uint32_t offset, const Bytes& data) {
  return Joined({kExtendedSignature, Ascii(guid), BigEndian32(fullLength), BigEndian32(offset), data});
}

// The reader finds each block where its standards put it: the first
// standard XMP packet; extended packets whose chunks, in any order, make
// them whole; IPTC behind another resource in Photoshop's resources, even
// when a writer split them over two APP13 markers.
TEST(JpegMetadata, BlocksAreFoundInTheirMarkers) {
  const Bytes packet = Ascii("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  const std::string whole(32, 'A');
  const std::string torn(32, 'B');
  const Bytes extended = Ascii("<x:xmpmeta>the extended part</x:xmpmeta>");
  const auto part = [&](std::size_t from, std::size_t to) {
    return Bytes(extended.begin() + static_cast<std::ptrdiff_t>(from), extended.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // The packet has 40 bytes. `whole` gets 20 to 40, then 0 to 10, then 10 to 20, and can be
  // joined; `torn` gets 0 to 10 and 20 to 40, so bytes 10 to 20 are missing and it must not be
  // reported.
  const auto size = static_cast<std::uint32_t>(extended.size());
  // A Photoshop thumbnail resource first: a name of odd length, data of odd length.
  const Bytes resources = Joined({Ascii("8BIM"), {0x04, 0x0C}, {5, 't', 'h', 'u', 'm', 'b'}, BigEndian32(3),
                                  {1, 2, 3, 0}, Ascii("8BIM"), {0x04, 0x04, 0, 0},
                                  BigEndian32(static_cast<std::uint32_t>(kIptc.size())), kIptc});
  // The resources are cut after 9 bytes, inside the thumbnail's name: 4 bytes of signature, 2 of
  // number, the name's length and two of its five letters. Neither APP13 marker makes sense alone,
  // so their payloads must be joined before the resources are walked.
  JpegFixture fixture;
  fixture.markers = {
      {JPEG_APP0 + 1, ExtendedChunk(whole, size, 20, part(20, size))},
      {JPEG_APP0 + 1, Joined({kXmpSignature, packet})},
      {JPEG_APP0 + 1, ExtendedChunk(torn, size, 0, part(0, 10))},
      {JPEG_APP0 + 1, Joined({kXmpSignature, Ascii("<second/>")})},
      {JPEG_APP0 + 1, ExtendedChunk(whole, size, 0, part(0, 10))},
      {JPEG_APP0 + 13, Joined({kPhotoshopSignature, Bytes(resources.begin(), resources.begin() + 9)})},
      {JPEG_APP0 + 1, ExtendedChunk(whole, size, 10, part(10, 20))},
      {JPEG_APP0 + 1, ExtendedChunk(torn, size, 20, part(20, size))},
      {JPEG_APP0 + 13, Joined({kPhotoshopSignature, Bytes(resources.begin() + 9, resources.end())})},
  };
  TempFolder dir;
  WriteBytes(dir / "in.jpg", MakeJpeg(fixture, Bytes(16 * 16 * 3, 90)));
  WithReader(dir / "in.jpg", [&](TJPEGReader& reader) {
    EXPECT_TRUE(reader.Metadata().exif.empty());
    EXPECT_EQ(reader.Metadata().xmp, packet);
    EXPECT_EQ(reader.Metadata().extendedXmp, (std::vector<TExtendedXmp>{{whole, extended}}));
    EXPECT_EQ(reader.Metadata().iptc, kIptc);
  });
}

// The writer puts Exif and XMP right after JFIF (JFIF readers need it first,
// Exif readers look for Exif next), the extended packet in chunks after its
// standard packet, the profile, then IPTC; what it wrote reads back the same.
TEST(JpegMetadata, WriterPutsEachBlockInItsMarkerAfterJfif) {
  TMetadataBlocks blocks;
  blocks.exif = Ascii(std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14));
  blocks.xmp = Ascii("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
  Bytes extended(70000);
  for (std::size_t i = 0; i < extended.size(); ++i) extended[i] = static_cast<std::uint8_t>('a' + i % 26);
  blocks.extendedXmp = {{guid, extended}};
  blocks.iptc = kIptc;
  const Bytes profile = ProfileBytes(500);
  TempFolder dir;
  TJPEGWriter writer;
  writer.SetSourceBitmap(Pattern(37, 23), profile, blocks);
  writer.WriteJpegFile(dir / "out.jpg");
  const Bytes file = ReadBytes(dir / "out.jpg");

  const std::vector<Segment> segments = HeaderSegments(file);
  ASSERT_GE(segments.size(), 7u);
  // JFIF, then four APP1 markers (Exif, XMP and the extended packet's two chunks), the profile in
  // APP2, IPTC in APP13, and the first quantization table. The bodies checked below rely on these
  // positions.
  const std::uint8_t order[] = {0xE0, 0xE1, 0xE1, 0xE1, 0xE1, 0xE2, 0xED, 0xDB};
  for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(segments[i].marker, order[i]) << i;
  EXPECT_EQ(segments[1].body, Joined({Ascii(std::string("Exif\0\0", 6)), blocks.exif}));
  EXPECT_EQ(segments[2].body, Joined({kXmpSignature, blocks.xmp}));
  // 65533 bytes a marker, 75 of them the chunk's header.
  const Bytes firstPart(extended.begin(), extended.begin() + 65458);
  // The remaining 4,542 of the 70,000 bytes go into a second chunk, whose offset is the length of
  // the first.
  const Bytes secondPart(extended.begin() + 65458, extended.end());
  EXPECT_EQ(segments[3].body, ExtendedChunk(guid, 70000, 0, firstPart));
  EXPECT_EQ(segments[4].body, ExtendedChunk(guid, 70000, 65458, secondPart));
  EXPECT_EQ(segments[6].body, Joined({kPhotoshopSignature, Ascii("8BIM"), {0x04, 0x04, 0, 0},
                                      BigEndian32(static_cast<std::uint32_t>(kIptc.size())), kIptc}));
  WithReader(dir / "out.jpg", [&](TJPEGReader& reader) {
    EXPECT_EQ(reader.Metadata(), blocks);
    EXPECT_EQ(reader.IccProfile(), profile);
  });

  // Rows make the same stream.
  Bitmap picture = Pattern(37, 23);
  std::vector<const std::uint8_t*> rows;
  for (std::int32_t y = 0; y < picture.Height(); ++y) rows.push_back(picture.ScanLine(y));
  TJPEGWriter streamed;
  // Profile and metadata are given at the start, because their markers stand in the stream ahead
  // of the coded rows.
  streamed.StartRows(37, 23, profile, blocks);
  streamed.WriteRows(rows);
  streamed.WriteJpegFile(dir / "rows.jpg");
  EXPECT_EQ(ReadBytes(dir / "rows.jpg"), file);
}

// A block larger than its marker holds is left out, and an extended packet
// without the standard packet that names it with it.
TEST(JpegMetadata, BlocksLargerThanTheirMarkerAreLeftOut) {
  TMetadataBlocks blocks;
  // A marker holds 65,533 bytes. Exif adds 6 and the XMP signature 29, so these sizes come to
  // 65,534. IPTC adds 14 for its signature and 12 for the resource's header, and an odd length
  // takes a pad byte: 65,507 + 26 + 1 is 65,534 again.
  blocks.exif = Bytes(65528, 0);
  blocks.xmp = Bytes(65505, ' ');
  blocks.extendedXmp = {{std::string(32, 'C'), Ascii("<x/>")}};
  blocks.iptc = Bytes(65507, 0);
  TempFolder dir;
  TJPEGWriter writer;
  writer.SetSourceBitmap(Pattern(37, 23), {}, blocks);
  writer.WriteJpegFile(dir / "out.jpg");
  EXPECT_EQ(ReadBytes(dir / "out.jpg"), Encode(Pattern(37, 23), 90));
  // One byte less each, and they fit.
  blocks.exif.pop_back();
  blocks.xmp.pop_back();
  blocks.iptc.pop_back();
  writer.SetSourceBitmap(Pattern(37, 23), {}, blocks);
  writer.WriteJpegFile(dir / "out.jpg");
  const Bytes file = ReadBytes(dir / "out.jpg");
  // Exif, the standard packet and the one small extended chunk, which returns now that its
  // standard packet fits.
  EXPECT_EQ(MarkersOf(file, 0xE1).size(), 3u);
  EXPECT_EQ(MarkersOf(file, 0xED).size(), 1u);
}

// --- rows -------------------------------------------------------------------------

// Cuts a stream inside its scan data: keeps the headers and the given
// share of what follows the first start of scan.
Bytes CutInScans(Bytes file, double keep) {
  // Finds the first start of scan and cuts after it, so the headers stay whole. In a progressive
  // file the part that is cut also contains the later scans with their own headers. Without a scan
  // the test is marked as failed and the file comes back unchanged.
  for (std::size_t i = 0; i + 3 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      const std::size_t scanStart = i + 2 + (file[i + 2] << 8 | file[i + 3]);
      file.resize(scanStart + static_cast<std::size_t>(static_cast<double>(file.size() - scanStart) * keep));
      return file;
    }
  }
  ADD_FAILURE() << "no scan";
  return file;
}

Bytes FileOf(JpegFixture fixture, int width, int height) {
  fixture.width = width;
  fixture.height = height;
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < fixture.inputComponents; ++c) {
        // The factors differ by component: 7, 11, 15 and 19 along x, and 11, 8, 5 and 2 along y.
        // The term (x ^ y) & 15 adds fine texture, so a shifted row or a swapped channel can
        // hardly go unnoticed.
        samples.push_back(static_cast<std::uint8_t>(x * (7 + 4 * c) + y * (11 - 3 * c) + ((x ^ y) & 15)));
      }
    }
  }
  return MakeJpeg(fixture, samples);
}

JpegFixture Gray(std::function<void(JpegFixture&)> adjust = {}) {
  JpegFixture fixture;
  fixture.inputComponents = 1;
  fixture.inputSpace = JCS_GRAYSCALE;
  fixture.fileSpace = JCS_GRAYSCALE;
  if (adjust) adjust(fixture);
  return fixture;
}

JpegFixture Colour(std::function<void(JpegFixture&)> adjust = {}) {
  JpegFixture fixture;
  if (adjust) adjust(fixture);
  return fixture;
}

struct RowCase {
  const char* name;
  // Makes the file when its test runs, which keeps the encoding of the whole table out of static
  // initialisation.
  std::function<Bytes()> file;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

const RowCase kRowCases[] = {
    {"Colour1x1", [] { return FileOf(Colour(), 1, 1); }},
    {"Colour37x23", [] { return FileOf(Colour(), 37, 23); }},
    {"Colour301x67", [] { return FileOf(Colour(), 301, 67); }},
    {"MarkedRgb", [] { return FileOf(Fixture(JCS_RGB, 3, JCS_RGB), 45, 29); }},
    {"Gray45x19", [] { return FileOf(Gray(), 45, 19); }},
    {"Gray1x33", [] { return FileOf(Gray(), 1, 33); }},
    {"Progressive", [] { return FileOf(Colour([](JpegFixture& f) { f.progressive = true; }), 101, 67); }},
    {"GrayProgressive", [] { return FileOf(Gray([](JpegFixture& f) { f.progressive = true; }), 67, 41); }},
    {"Arithmetic", [] { return FileOf(Colour([](JpegFixture& f) { f.arithmetic = true; }), 53, 35); }},
    {"ArithmeticProgressive",
     [] { return FileOf(Colour([](JpegFixture& f) { f.arithmetic = f.progressive = true; }), 53, 35); }},
    {"AdobeCmyk", [] { return FileOf(Fixture(JCS_CMYK, 4, JCS_CMYK), 33, 17); }},
    {"AdobeYcck", [] { return FileOf(Fixture(JCS_CMYK, 4, JCS_YCCK), 33, 17); }},
    {"PlainCmyk",
     [] { return FileOf(Fixture(JCS_CMYK, 4, JCS_CMYK, [](JpegFixture& f) { f.adobeMarker = false; }), 33, 17); }},
    {"CutBaseline", [] { return CutInScans(FileOf(Colour(), 64, 64), 0.25); }},
    {"CutGray", [] { return CutInScans(FileOf(Gray(), 64, 48), 0.3); }},
    {"CutProgressive",
     [] { return CutInScans(FileOf(Colour([](JpegFixture& f) { f.progressive = true; }), 80, 64), 0.5); }},
};

class RowDecoding : public testing::TestWithParam<RowCase> {};

// Every scale, decoding speed and band height
// gives DecodeToBitmap's rows, and writes nothing past a row's end.
TEST_P(RowDecoding, GivesTheRowsOfTheWholeDecode) {
  TempFolder dir;
  WriteBytes(dir / "in.jpg", GetParam().file());
  constexpr std::size_t kGuardBytes = 8;
  constexpr std::uint8_t kGuard = 0xA5;
  // Runs 4 scales by 2 speeds by 3 band heights, which is 24 row decodes for a file. Those with
  // the same scale and speed share one whole decode as their reference.
  for (int scale : {1, 2, 4, 8}) {
    for (bool fast : {false, true}) {
      TJPEGReader wholeReader;
      wholeReader.SetDecodeScale(scale);
      // Scale and speed are set here before the file is read, and in the row reader below after
      // it. Both orders must have the same effect, so reading a file may not reset them.
      wholeReader.SetFastDecoding(fast);
      wholeReader.ReadJpegFile(dir / "in.jpg");
      Bitmap whole;
      wholeReader.DecodeToBitmap(whole);
      for (int band : {1, 7, 1000}) {
        WithReader(dir / "in.jpg", [&](TJPEGReader& reader) {
          SCOPED_TRACE("1/" + std::to_string(scale) + (fast ? " fast" : "") + ", bands of " +
                       std::to_string(band));
          reader.SetDecodeScale(scale);
          reader.SetFastDecoding(fast);
          const TJPEGRowLayout layout = reader.StartRows();
          ASSERT_EQ(layout.width, whole.Width());
          ASSERT_EQ(layout.height, whole.Height());
          ASSERT_EQ(layout.format, whole.PixelFormat());
          ASSERT_EQ(layout.palette, whole.Palette());
          ASSERT_EQ(layout.rowBytes, static_cast<std::size_t>(whole.Width()) * (whole.BitsPerPixel() / 8));
          const std::size_t stride = layout.rowBytes + kGuardBytes;
          // Each row in the buffer is followed by 8 guard bytes, and the buffer is refilled before
          // a call. A write past a row's end changes the guard, and a row left out keeps the fill
          // value instead of the pixels of the band before.
          Bytes buffer(stride * static_cast<std::size_t>(band));
          std::vector<std::uint8_t*> rows;
          for (int i = 0; i < band; ++i) rows.push_back(buffer.data() + stride * static_cast<std::size_t>(i));
          int y = 0;
          // The state ends the loop: it stays rsDecodingRows until the last row has been handed
          // out and then returns to rsData, with no closing call needed.
          while (reader.State() == TJPEGReaderState::rsDecodingRows) {
            std::fill(buffer.begin(), buffer.end(), kGuard);
            const int got = reader.ReadRows(rows);
            // The last band may be short: 23 rows in bands of 7 come as 7, 7, 7 and 2. With a band
            // of 1000 a single call gives the whole picture, and only the rows it reports may be
            // looked at.
            ASSERT_EQ(got, std::min(band, layout.height - y));
            for (int i = 0; i < got; ++i, ++y) {
              ASSERT_EQ(Bytes(rows[i], rows[i] + layout.rowBytes),
                        Bytes(whole.ScanLine(y), whole.ScanLine(y) + layout.rowBytes))
                  << "row " << y;
              ASSERT_EQ(Bytes(rows[i] + layout.rowBytes, rows[i] + stride), Bytes(kGuardBytes, kGuard))
                  << "row " << y;
            }
          }
          EXPECT_EQ(y, layout.height);
          EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
        });
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jpeg, RowDecoding, testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every size, quality, band height and profile gives the bytes of the
// whole-raster encoding.
TEST(JpegRows, EncodingGivesTheBytesOfTheWholeRaster) {
  TempFolder dir;
  const Bytes profile = ProfileBytes(70000);
  // The sizes cover a single pixel, thin strips, exactly one 16 x 16 unit, one pixel more than
  // whole units, and a larger picture. The bands of 1, 7, 16 and 1000 rows fall short of the
  // unit's height, match it or exceed it.
  for (const auto& [width, height] :
       {std::pair{1, 1}, {1, 19}, {19, 1}, {16, 16}, {17, 33}, {37, 23}, {301, 67}}) {
    const Bitmap picture = Pattern(width, height);
    for (std::uint8_t quality : {0, 75, 100}) {
      for (bool withProfile : {false, true}) {
        TJPEGWriter whole;
        whole.SetJpegQuality(quality);
        whole.SetSourceBitmap(picture, withProfile ? profile : Bytes{});
        whole.WriteJpegFile(dir / "whole.jpg");
        const Bytes expected = ReadBytes(dir / "whole.jpg");
        for (int band : {1, 7, 16, 1000}) {
          SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " quality " +
                       std::to_string(quality) + (withProfile ? " with profile" : "") + ", bands of " +
                       std::to_string(band));
          TJPEGWriter writer;
          writer.SetJpegQuality(quality);
          writer.StartRows(width, height, withProfile ? std::span<const std::uint8_t>(profile)
                                                      : std::span<const std::uint8_t>());
          // The inner loop advances y, so this one has no step of its own. The state is
          // wsEncodingRows before a band and changes to wsData with the last row; the stream is
          // then complete without a finishing call.
          for (int y = 0; y < height;) {
            ASSERT_EQ(writer.State(), TJPEGWriterState::wsEncodingRows);
            std::vector<const std::uint8_t*> rows;
            for (int i = 0; i < band && y < height; ++i, ++y) rows.push_back(picture.ScanLine(y));
            writer.WriteRows(rows);
          }
          EXPECT_EQ(writer.State(), TJPEGWriterState::wsData);
          writer.WriteJpegFile(dir / "rows.jpg");
          ASSERT_EQ(ReadBytes(dir / "rows.jpg"), expected);
        }
      }
    }
  }
  // And so the golden file, made of rows.
  const Bitmap picture = Pattern(37, 23);
  TJPEGWriter writer;
  writer.SetJpegQuality(75);
  writer.StartRows(37, 23);
  std::vector<const std::uint8_t*> rows;
  for (int y = 0; y < 23; ++y) rows.push_back(picture.ScanLine(y));
  writer.WriteRows(rows);
  writer.WriteJpegFile(dir / "golden.jpg");
  EXPECT_EQ(ReadBytes(dir / "golden.jpg"), ReadBytes(GoldenPath()));
}

TEST(JpegRows, DecodingRestartsAndIsAbandonedByANewStart) {
  TempFolder dir;
  WriteBytes(dir / "a.jpg", ColourJpeg(37, 23));
  WriteBytes(dir / "b.jpg", GrayJpeg(45, 19));
  WriteBytes(dir / "two.jpg", [] {
    JpegFixture fixture;
    fixture.inputComponents = 2;
    fixture.inputSpace = JCS_UNKNOWN;
    fixture.fileSpace = JCS_UNKNOWN;
    return MakeJpeg(fixture, Bytes(16 * 16 * 2, 90));
  }());
  const Bitmap a = Decode(ReadBytes(dir / "a.jpg"));
  TJPEGReader reader;
  Bytes row(37 * 3);
  std::uint8_t* rows[] = {row.data()};
  // No rows have been started, so asking for some is an error and not an empty answer.
  EXPECT_THROW(reader.ReadRows(rows), EInvalidGraphicOperation);

  // The file kept open is read again from its start.
  reader.ReadJpegFile(dir / "a.jpg");
  // The second round starts while the first is still in the middle of the picture. Two single-row
  // reads use the same buffer, so it ends up holding row 1; a decode that went on from where it
  // stood would give row 3 instead.
  for (int attempt = 0; attempt < 2; ++attempt) {
    reader.StartRows();
    ASSERT_EQ(reader.ReadRows(rows), 1);
    ASSERT_EQ(reader.ReadRows(rows), 1);
    EXPECT_EQ(row, Bytes(a.ScanLine(1), a.ScanLine(1) + 37 * 3));
  }

  // A whole decode in the middle abandons the rows.
  Bitmap whole;
  reader.DecodeToBitmap(whole);
  ExpectSamePicture(whole, a);
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
  EXPECT_THROW(reader.ReadRows(rows), EInvalidGraphicOperation);

  // So does the next file; a failed start leaves the data.
  reader.StartRows();
  // The file with two components reads well and is refused only when rows are started. That
  // failure leaves rsData, so the reader keeps the file and the same refusal can be met again.
  reader.ReadJpegFile(dir / "two.jpg");
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
  EXPECT_EQ(CodeOf([&] { reader.StartRows(); }), JERR_CONVERSION_NOTIMPL);
  EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
}

TEST(JpegRows, EncodingTakesNoRowsBeyondThePictureAndNoStreamBeforeItsEnd) {
  TempFolder dir;
  const Bitmap picture = Pattern(3, 2);
  // The picture has two rows; the third pointer repeats the first row and serves only as the one
  // too many.
  const std::uint8_t* three[] = {picture.ScanLine(0), picture.ScanLine(1), picture.ScanLine(0)};
  TJPEGWriter writer;
  EXPECT_THROW(writer.WriteRows(std::span(three, 1)), EInvalidGraphicOperation);
  writer.StartRows(3, 2);
  // The band is refused whole. Had its first two rows been taken before the error, the two single
  // rows below would no longer fit, and the stream would not match the plain encoding.
  EXPECT_THROW(writer.WriteRows(three), EInvalidGraphicOperation);
  writer.WriteRows(std::span(three, 1));
  EXPECT_THROW(writer.Compress(), EInvalidGraphicOperation);
  EXPECT_THROW(writer.WriteJpegFile(dir / "half.jpg"), EInvalidGraphicOperation);
  EXPECT_FALSE(std::filesystem::exists(dir / "half.jpg"));
  // The failed Compress and WriteJpegFile have not disturbed the rows in progress: the second row
  // completes the picture as if they had not been called.
  writer.WriteRows(std::span(three + 1, 1));
  writer.WriteJpegFile(dir / "out.jpg");
  EXPECT_EQ(ReadBytes(dir / "out.jpg"), Encode(picture, 90));

  // A new source abandons rows; an empty picture gives an empty file.
  writer.StartRows(3, 2);
  writer.SetSourceBitmap(picture);
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsSource);
  // A picture without width has no rows to wait for, so it is finished at once. A negative side is
  // refused instead of being treated as empty.
  writer.StartRows(0, 7);
  EXPECT_EQ(writer.State(), TJPEGWriterState::wsData);
  writer.WriteJpegFile(dir / "empty.jpg");
  EXPECT_TRUE(ReadBytes(dir / "empty.jpg").empty());
  EXPECT_THROW(writer.StartRows(-1, 2), EInvalidGraphicOperation);
}

// A frame header's height and width set to other values.
Bytes WithSize(Bytes file, std::uint8_t frameMarker, int width, int height) {
  // Changes only the claimed size; the coded data stays that of the small picture. The marker is
  // 0xC0 for baseline and 0xC2 for progressive files, and the sides go in high byte first: 16400
  // is 0x4010, written as 40 and 10.
  for (std::size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == frameMarker) {
      file[i + 5] = static_cast<std::uint8_t>(height >> 8), file[i + 6] = static_cast<std::uint8_t>(height);
      file[i + 7] = static_cast<std::uint8_t>(width >> 8), file[i + 8] = static_cast<std::uint8_t>(width);
      return file;
    }
  }
  ADD_FAILURE() << "no frame header";
  return file;
}

TEST(JpegRows, BaselinePictureAboveTheRasterLimitDecodesRowByRow) {
  TempFolder dir;
  // Only the data of a 16 x 16 picture is present, which keeps the file tiny while its header
  // claims 400 million pixels. Reading is allowed; the limit applies to the whole raster, not to
  // rows.
  WriteBytes(dir / "huge.jpg", WithSize(MakeJpeg({}, Bytes(16 * 16 * 3, 200)), 0xC0, 20000, 20000));
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "huge.jpg");
  Bitmap bitmap;
  EXPECT_THROW(reader.DecodeToBitmap(bitmap), EOutOfResources);
  const TJPEGRowLayout& layout = reader.StartRows();
  ASSERT_EQ(layout.width, 20000);
  ASSERT_EQ(layout.height, 20000);
  // Sixteen rows take 960,000 bytes, and that is all the test needs for pixels. The check reads
  // the last byte of the first row, far to the right of the picture data that exists.
  Bytes buffer(20000 * 3 * 16);
  std::vector<std::uint8_t*> rows;
  for (int i = 0; i < 16; ++i) rows.push_back(buffer.data() + 20000 * 3 * i);
  EXPECT_EQ(reader.ReadRows(rows), 16);
  // The file's data ends in the first blocks: the rest is flat gray.
  EXPECT_EQ(buffer[20000 * 3 - 1], 128);
}

// Above the raster limit a progressive picture is refused only for its
// coefficients: a gray one of 16400 x 16400 (2^28 pixels and more) needs 538
// MB of them, within the 1 GiB it may have, and decodes row by row.
TEST(JpegRows, ProgressivePictureAboveTheRasterLimitWithinItsCoefficientLimitDecodes) {
  JpegFixture fixture;
  fixture.progressive = true;
  fixture.inputComponents = 1;
  fixture.inputSpace = JCS_GRAYSCALE;
  fixture.fileSpace = JCS_GRAYSCALE;
  // 16,400 / 8 is 2,050 blocks a side, so 4,202,500 blocks; with 64 coefficients of 2 bytes in a
  // block that makes 537,920,000 bytes. The side is just large enough for its square to pass the
  // raster limit.
  constexpr int kSide = 16400;
  static_assert(std::int64_t{kSide} * kSide > Bitmap::kMaxPixels);
  TempFolder dir;
  WriteBytes(dir / "huge.jpg", WithSize(MakeJpeg(fixture, Bytes(16 * 16, 200)), 0xC2, kSide, kSide));
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "huge.jpg");
  Bitmap bitmap;
  EXPECT_THROW(reader.DecodeToBitmap(bitmap), EOutOfResources);  // as a whole raster it is too large
  const TJPEGRowLayout& layout = reader.StartRows();
  ASSERT_EQ(layout.width, kSide);
  ASSERT_EQ(layout.height, kSide);
  Bytes buffer(kSide * 16);
  std::vector<std::uint8_t*> rows;
  for (int i = 0; i < 16; ++i) rows.push_back(buffer.data() + kSide * i);
  EXPECT_EQ(reader.ReadRows(rows), 16);
}

TEST(JpegRows, ProgressivePictureWhoseCoefficientsExceedTheLimitIsRefused) {
  JpegFixture fixture;
  fixture.progressive = true;
  TempFolder dir;
  // 30000 x 30000 at 4:2:0: 2.7 GB of coefficients.
  WriteBytes(dir / "huge.jpg", WithSize(MakeJpeg(fixture, Bytes(16 * 16 * 3, 200)), 0xC2, 30000, 30000));
  TJPEGReader reader;
  reader.ReadJpegFile(dir / "huge.jpg");
  // Both scales must be refused, because the coefficients are kept at full size whatever the
  // scale. Luminance has 3,750 x 3,750 blocks and the two chroma planes 1,875 x 1,875 each, at 128
  // bytes a block about 2.7 billion bytes.
  for (int scale : {1, 8}) {
    reader.SetDecodeScale(scale);
    try {
      reader.StartRows();
      ADD_FAILURE() << "started 1/" << scale;
    } catch (const EOutOfResources& error) {
      EXPECT_STREQ(error.what(), "Systemressourcen erschöpft.");
    }
    EXPECT_EQ(reader.State(), TJPEGReaderState::rsData);
  }
  // At 1/8 the raster would fit; the library's buffer still would not.
  Bitmap bitmap;
  // The scale is still 8 from the loop, which makes the raster 3,750 x 3,750. The exception
  // therefore stems from the coefficient limit and not from the raster's.
  EXPECT_THROW(reader.DecodeToBitmap(bitmap), EOutOfResources);
}
}  // namespace
}  // namespace quorvel

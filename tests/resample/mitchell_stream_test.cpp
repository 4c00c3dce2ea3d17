#include "resample/mitchell_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/rasters.h"
#include "resample/contributors.h"
#include "resample/passes_internal.h"
#include "resample/resample.h"
#include "resample/row_code.h"
#include "support/mitchell_reference.h"

namespace quorvel {

void PrintTo(TInstructionSet set, std::ostream* os) { *os << NameOf(set); }

namespace {

using namespace test;

// How the caller drives the stream: pushing as far ahead as it may before
// pulling (the fast way), or pulling each target row as soon as it is ready.
enum class Driving { kAhead, kEager };

// The target's pixel bytes, top to bottom, from a stream fed with the rows
// that row(y) gives (width x 3 bytes each).
template <class RowOf>
std::vector<std::uint8_t> Streamed(int srcWidth, int srcHeight, int dstWidth, int dstHeight, RowOf row,
                                   Driving driving, TResampleScratch& scratch) {
  TMitchellStream stream(srcWidth, srcHeight, dstWidth, dstHeight, scratch);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(dstWidth) * 3 * static_cast<std::size_t>(dstHeight));
  while (!stream.Done()) {
    const bool pull = driving == Driving::kEager ? stream.TargetRowReady() : stream.SourceRowsWanted() == 0;
    if (pull) {
      EXPECT_TRUE(stream.TargetRowReady());
      EXPECT_LE(stream.SourceRowsNeeded(), stream.SourceRowsPushed());
      const auto at = static_cast<std::size_t>(stream.TargetRowsPulled()) * static_cast<std::size_t>(dstWidth) * 3;
      stream.PullTargetRow(&pixels[at]);
    } else {
      stream.PushSourceRow(row(stream.SourceRowsPushed()));
    }
  }
  EXPECT_EQ(stream.TargetRowsPulled(), dstHeight);
  // The last target row reads the last source row: a decoder feeding the
  // stream has given all its rows by the end.
  EXPECT_EQ(stream.SourceRowsPushed(), srcHeight);
  return pixels;
}

std::vector<std::uint8_t> Streamed(const Bitmap& source, int dstWidth, int dstHeight, Driving driving,
                                   TResampleScratch& scratch) {
  return Streamed(source.Width(), source.Height(), dstWidth, dstHeight,
                  [&](int y) { return source.ScanLine(y); }, driving, scratch);
}

std::vector<std::uint8_t> Reference(const Bitmap& source, int dstWidth, int dstHeight) {
  Bitmap target(dstWidth, dstHeight, TPixelFormat::pf24bit);
  reference::MitchellPass24(source, target, nullptr, nullptr);
  return Pixels(target);
}

struct SizeCase {
  const char* name;
  int srcWidth, srcHeight, dstWidth, dstHeight;
};
void PrintTo(const SizeCase& size, std::ostream* os) { *os << size.name; }
void PrintTo(Driving driving, std::ostream* os) { *os << (driving == Driving::kAhead ? "ahead" : "eager"); }
const SizeCase kSizeCases[] = {
    {"OnePixel", 1, 1, 1, 1},
    {"OnePixelEnlarged", 1, 1, 5, 3},
    {"OneColumn", 1, 40, 1, 17},
    {"OneRow", 40, 1, 17, 1},
    {"OneColumnToMany", 1, 40, 3, 80},
    {"TwoToOne", 2, 2, 1, 1},
    {"ToOnePixel", 97, 61, 1, 1},
    {"ToTwoByTwo", 97, 61, 2, 2},
    {"WindowPastBothEdges", 41, 41, 2, 3},
    {"EqualSizesStillFiltered", 7, 5, 7, 5},
    {"OddSizes", 97, 61, 53, 79},
    {"Enlarged", 13, 9, 40, 31},
    {"EnlargedOneRowMore", 30, 30, 30, 31},
    {"Halved", 400, 301, 200, 150},
    {"ShrunkBy37", 1200, 900, 32, 24},
    {"AspectChanged", 300, 8, 3, 50},
};

// Every size, both ways of driving, every row code this processor runs.
class StreamSizes : public testing::TestWithParam<std::tuple<SizeCase, Driving, TInstructionSet>> {};

TEST_P(StreamSizes, GiveTheBytesOfTheWholeRasterPass) {
  const auto& [size, driving, set] = GetParam();
  const TForcedInstructionSet forced(set);
  std::mt19937 random(static_cast<unsigned>(size.srcWidth * 31 + size.dstHeight));
  const Bitmap source = RandomPicture(size.srcWidth, size.srcHeight, TPixelFormat::pf24bit, random);
  const std::vector<std::uint8_t> want = Reference(source, size.dstWidth, size.dstHeight);
  Bitmap pass(size.dstWidth, size.dstHeight, TPixelFormat::pf24bit);
  MitchellPass24(source, pass, nullptr, nullptr);
  ASSERT_EQ(Pixels(pass), want);
  TResampleScratch scratch;
  EXPECT_EQ(Streamed(source, size.dstWidth, size.dstHeight, driving, scratch), want);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamSizes,
                         testing::Combine(testing::ValuesIn(kSizeCases),
                                          testing::Values(Driving::kAhead, Driving::kEager),
                                          testing::ValuesIn(RowCodeInstructionSets())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Driving::kAhead ? "PushedAhead" : "PulledEagerly") +
                                  NameOf(std::get<2>(info.param));
                         });

// Every pair of lengths up to 40 on one axis, the other axis small: every
// tiny size and every way a window can reach past an edge, in both
// directions, and every length of the last vector of a row; in every row
// code.
TEST(MitchellStream, EveryPairOfShortLengthsGivesTheReferenceBytes) {
  std::mt19937 random(40);
  for (int source = 1; source <= 40; ++source) {
    const Bitmap tall = RandomPicture(5, source, TPixelFormat::pf24bit, random);
    const Bitmap wide = RandomPicture(source, 3, TPixelFormat::pf24bit, random);
    for (int target = 1; target <= 40; ++target) {
      SCOPED_TRACE(std::to_string(source) + " -> " + std::to_string(target));
      const std::vector<std::uint8_t> wantTall = Reference(tall, 3, target), wantWide = Reference(wide, target, 2);
      for (TInstructionSet set : RowCodeInstructionSets()) {
        const TForcedInstructionSet forced(set);
        TResampleScratch scratch;
        EXPECT_EQ(Streamed(tall, 3, target, Driving::kAhead, scratch), wantTall) << NameOf(set);
        EXPECT_EQ(Streamed(wide, target, 2, Driving::kEager, scratch), wantWide) << NameOf(set);
      }
    }
  }
}

// A grayscale JPEG decodes to 8-bit indices into a gray palette; the
// whole-raster path resizes a 24-bit copy of it.
TEST(MitchellStream, GrayPaletteRowsGiveTheBytesOfTheWholeRasterPath) {
  std::mt19937 random(236);
  std::vector<TPaletteEntry> palette;
  for (int i = 0; i < 236; ++i) {
    const auto gray = static_cast<std::uint8_t>(i * 255 / 235);
    palette.push_back({gray, gray, gray, 0});
  }
  for (const auto& [srcWidth, srcHeight, dstWidth, dstHeight] :
       {std::tuple{97, 61, 53, 79}, std::tuple{300, 200, 150, 100}, std::tuple{5, 40, 2, 3}}) {
    Bitmap gray(srcWidth, srcHeight, TPixelFormat::pf8bit);
    gray.SetPalette(palette);
    for (int y = 0; y < srcHeight; ++y) {
      // Indices past the palette's 236 entries too.
      for (int x = 0; x < srcWidth; ++x) gray.ScanLine(y)[x] = static_cast<std::uint8_t>(random());
    }
    Bitmap whole = gray;
    ResizeBitmapInPlace(whole, nullptr, dstWidth, dstHeight, TResampleMode::rmMitchell);
    ASSERT_EQ(whole.PixelFormat(), TPixelFormat::pf24bit);

    std::vector<std::uint8_t> row(static_cast<std::size_t>(srcWidth) * 3);
    TResampleScratch scratch;
    const auto streamed = Streamed(
        srcWidth, srcHeight, dstWidth, dstHeight,
        [&](int y) {
          PaletteRowToBgr(gray.ScanLine(y), srcWidth, palette, row.data());
          return row.data();
        },
        Driving::kAhead, scratch);
    EXPECT_EQ(streamed, Pixels(whole)) << srcWidth << "x" << srcHeight;
  }
}

TEST(MitchellStream, NextTargetRowWaitsForTheLowestRowItsListReads) {
  // Halving 100 rows: target row 0 reads rows 0..3 (mirrored -1..-3), row 1
  // rows 0..5.
  const auto table = GetContributorTable(100, 50);
  int highest = 0;
  for (int n = 0; n <= (*table)[0].LastIndex; ++n) highest = std::max(highest, (*table)[0].Items[static_cast<std::size_t>(n)].SourceIndex);
  ASSERT_EQ(highest, 3);

  TResampleScratch scratch;
  TMitchellStream stream(4, 100, 2, 50, scratch);
  const std::vector<std::uint8_t> row(12, 9);
  EXPECT_EQ(stream.SourceRowsNeeded(), 4);
  for (int y = 0; y < 3; ++y) stream.PushSourceRow(row.data());
  EXPECT_FALSE(stream.TargetRowReady());
  std::vector<std::uint8_t> out(6);
  EXPECT_THROW(stream.PullTargetRow(out.data()), std::logic_error);
  stream.PushSourceRow(row.data());
  EXPECT_TRUE(stream.TargetRowReady());
  stream.PullTargetRow(out.data());
  EXPECT_EQ(stream.SourceRowsNeeded(), 6);
}

TEST(MitchellStream, RefusesRowsItCouldNotKeep) {
  TResampleScratch scratch;
  TMitchellStream stream(3, 50, 3, 10, scratch);
  const std::vector<std::uint8_t> row(9, 0);
  while (stream.SourceRowsWanted() > 0) stream.PushSourceRow(row.data());
  // One more row would overwrite a row that target row 0 still reads.
  EXPECT_THROW(stream.PushSourceRow(row.data()), std::logic_error);

  std::vector<std::uint8_t> out(9);
  while (!stream.Done()) {
    if (stream.SourceRowsWanted() > 0) {
      stream.PushSourceRow(row.data());
    } else {
      stream.PullTargetRow(out.data());
    }
  }
  EXPECT_EQ(stream.SourceRowsPushed(), 50);
  EXPECT_THROW(stream.PullTargetRow(out.data()), std::logic_error);
  EXPECT_THROW(stream.PushSourceRow(row.data()), std::logic_error);
}

TEST(MitchellStream, SidesBelowOneAreRefused) {
  TResampleScratch scratch;
  EXPECT_THROW(TMitchellStream(0, 5, 3, 3, scratch), EInvalidGraphicOperation);
  EXPECT_THROW(TMitchellStream(5, 5, 3, -1, scratch), EInvalidGraphicOperation);
}

TEST(MitchellStream, ScratchServesOneStreamAfterAnother) {
  std::mt19937 random(5);
  TResampleScratch scratch;
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{30, 900}, std::pair{641, 481}}) {
    const Bitmap source = RandomPicture(width, height, TPixelFormat::pf24bit, random);
    Bitmap want(width / 3, height / 3, TPixelFormat::pf24bit);
    MitchellPass24(source, want, nullptr, nullptr);
    EXPECT_EQ(Streamed(source, width / 3, height / 3, Driving::kAhead, scratch), Pixels(want)) << width;
  }
}

}  // namespace
}  // namespace quorvel

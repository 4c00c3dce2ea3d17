/*
 * Compares the fast Mitchell passes byte for byte with the reference passes for 15-, 16-, 24- and
 * 32-bit pixels. Most tests go through Resample, which runs both kinds on one source and returns
 * the reference's bitmaps. An expected value checked on that result therefore pins the reference,
 * while the comparisons inside Resample tie the fast pass to it. The tests at the end check which
 * row code is chosen and what happens with more threads than rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "resample/passes_internal.h"
#include "resample/row_code.h"
#include "support/mitchell_reference.h"
#include "support/rasters.h"
#include "support/required.h"

namespace quorvel {
namespace {

using namespace test;

using Pass = void (*)(const Bitmap&, Bitmap&, const Bitmap*, Bitmap*);
using FastPass = void (*)(const Bitmap&, Bitmap&, const Bitmap*, Bitmap*, int, TResampleScratch*);

struct Format {
  const char* name;
  TPixelFormat format;
  Pass reference;
  FastPass fast;
};
const Format kFormats[] = {
    {"Word15", TPixelFormat::pf15bit, reference::MitchellPass15, MitchellPass15},
    {"Word16", TPixelFormat::pf16bit, reference::MitchellPass16, MitchellPass16},
    {"Bytes24", TPixelFormat::pf24bit, reference::MitchellPass24, MitchellPass24},
    {"Bytes32", TPixelFormat::pf32bit, reference::MitchellPass32, MitchellPass32},
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

const Format& FormatOf(TPixelFormat format) {
  for (const Format& f : kFormats) {
    if (f.format == format) return f;
  }
  // A format missing from the table falls back to the 24-bit row, picked by position, so
  // reordering kFormats changes the fallback.
  return kFormats[2];
}

struct Result {
  Bitmap colours;
  Bitmap alpha;
};

// Runs the reference pass, and the fast pass with one and with three threads
// (without a mask, in every row code this processor runs), and checks that
// they all agree before handing back the result.
Result Resample(const Bitmap& source, int width, int height, const Bitmap* mask = nullptr) {
  const Format& format = FormatOf(source.PixelFormat());
  // The alpha bitmap is made even without a mask but is then not passed on, so its content only
  // means something for masked calls.
  Result want{Bitmap(width, height, source.PixelFormat()), Bitmap(width, height, TPixelFormat::pf8bit)};
  format.reference(source, want.colours, mask, mask ? &want.alpha : nullptr);
  // The masked pass has no row code.
  const std::vector<TInstructionSet> sets =
      mask ? std::vector{RowCodeInstructionSet()} : RowCodeInstructionSets();
  for (TInstructionSet set : sets) {
    // A named object lives until the end of this loop turn and so covers both thread counts.
    const TForcedInstructionSet forced(set);
    for (int threads : {1, 3}) {
      // Each run gets new targets, so bytes left unwritten cannot pass on the strength of an
      // earlier run.
      Result got{Bitmap(width, height, source.PixelFormat()), Bitmap(width, height, TPixelFormat::pf8bit)};
      format.fast(source, got.colours, mask, mask ? &got.alpha : nullptr, threads, nullptr);
      // EXPECT records a mismatch and lets the other runs go on. ASSERT would not compile in a
      // function that returns a value.
      EXPECT_EQ(Pixels(got.colours), Pixels(want.colours)) << NameOf(set) << ", " << threads << " threads";
      if (mask) {
        EXPECT_EQ(Pixels(got.alpha), Pixels(want.alpha)) << threads << " threads";
      }
    }
  }
  return want;
}

TEST(MitchellPass, WhiteHalvedTwiceLosesTwoSteps) {
  const Result result = Resample(Uniform(4, 4, TPixelFormat::pf24bit, {255, 255, 255}), 2, 2);
  // Both sides are halved, and the expected value is two below 255. The 12 bytes are 2 x 2 pixels
  // of three channels.
  EXPECT_EQ(Pixels(result.colours), std::vector<std::uint8_t>(12, 253));
}

TEST(MitchellPass, WhiteDoubledStaysWhite) {
  const Result result = Resample(Uniform(2, 2, TPixelFormat::pf24bit, {255, 255, 255}), 4, 4);
  EXPECT_EQ(Pixels(result.colours), std::vector<std::uint8_t>(48, 255));
}

// A pass must not take equal widths as leave to copy the columns. The Mitchell weights at
// distances 0 and 1 are 8/9 and 1/18, so a single white column gives 255 * 8/9 = 226.7 and 255 /
// 18 = 14.2, expected here as 226 and 14.
TEST(MitchellPass, UnchangedWidthIsStillFiltered) {
  Bitmap source = Uniform(5, 4, TPixelFormat::pf24bit, {0, 0, 0});
  for (int y = 0; y < 4; ++y) {
    for (int c = 0; c < 3; ++c) source.ScanLine(y)[2 * 3 + c] = 255;
  }
  const Result result = Resample(source, 5, 8);
  const std::vector<std::uint8_t> columns = {0, 14, 226, 14, 0};
  // The source is the same in every row, so doubling the height must leave these column values
  // alone.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(result.colours.ScanLine(y)[x * 3 + c], columns[static_cast<std::size_t>(x)])
            << "x " << x << " y " << y;
      }
    }
  }
}

// A hard edge rings (the lobes reach past 0 and the maximum); the ringing
// must clamp, not wrap around, so the dark side stays near 0 and the bright
// side near the maximum in every format.
TEST(MitchellPass, OvershootAtAnEdgeIsClamped) {
  for (const Format& format : kFormats) {
    const int bytes = format.format == TPixelFormat::pf24bit ? 3 : format.format == TPixelFormat::pf32bit ? 4 : 2;
    // Only the two-byte formats use this: green has six bits in 16-bit pixels and five in 15-bit
    // ones.
    const int green = format.format == TPixelFormat::pf16bit ? 6 : 5;
    Bitmap source(12, 1, format.format);
    for (int x = 0; x < 12; ++x) {
      for (int b = 0; b < bytes; ++b) source.ScanLine(0)[x * bytes + b] = x < 6 ? 0 : 0xFF;
    }
    // One width shrinks the 12 pixels and the other enlarges them, so both kinds of weights meet
    // the edge.
    for (int width : {5, 31}) {
      const Result result = Resample(source, width, 1);
      for (int x = 0; x < width; ++x) {
        // The left side of the target pixel in source pixels, with the edge at 6. Width 5 gives 0,
        // 2.4, 4.8, 7.2 and 9.6, so x 2 and 3 are skipped and the others checked.
        const double position = x * 12.0 / width;
        if (position > 3.5 && position < 7.5) continue;  // the edge itself
        for (int c = 0; c < 3; ++c) {
          int value, max;
          if (bytes >= 3) {
            value = result.colours.ScanLine(0)[x * bytes + c];
            max = 255;
          } else {
            const int word = Word(result.colours, x, 0);
            max = c == 1 ? (1 << green) - 1 : 31;
            // Channel 0 is the low five bits, 1 the middle field and 2 the high five, which start
            // at bit 10 in 15-bit pixels and at bit 11 in 16-bit ones.
            value = c == 0 ? word & 31 : c == 1 ? (word >> 5) & max : (word >> (5 + green)) & 31;
          }
          // One step of rounding is allowed. A wrapped value would land at the opposite end of the
          // range and fail clearly.
          if (position <= 3.5) {
            EXPECT_LE(value, 1) << format.name << " " << width << " x " << x;
          } else {
            EXPECT_GE(value, max - 1) << format.name << " " << width << " x " << x;
          }
        }
      }
    }
  }
}

// The two sources differ only in the fourth byte, 0 against 77, so equal results show that it has
// no influence. The result must hold 255 there, which neither source does.
TEST(MitchellPass, FourthByteOf32BitIsNeitherReadNorWritten) {
  Bitmap source = Uniform(6, 5, TPixelFormat::pf32bit, {10, 20, 30, 0});
  const Bitmap sameWithOtherFourth = Uniform(6, 5, TPixelFormat::pf32bit, {10, 20, 30, 77});
  const Result result = Resample(source, 3, 7);
  EXPECT_EQ(Pixels(Resample(sameWithOtherFourth, 3, 7).colours), Pixels(result.colours));
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(result.colours.ScanLine(y)[x * 4 + 3], 255);
  }
}

TEST(MitchellPass, Bit15IsIgnoredAndCleared) {
  std::mt19937 random(15);
  Bitmap clear = RandomPicture(9, 7, TPixelFormat::pf15bit, random);
  Bitmap set = clear;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      // The high byte of a little-endian word is the second one, so 0x7F and 0x80 touch bit 15 and
      // leave the colours alone.
      clear.ScanLine(y)[2 * x + 1] &= 0x7F;
      set.ScanLine(y)[2 * x + 1] |= 0x80;
    }
  }
  const Result fromClear = Resample(clear, 5, 11);
  EXPECT_EQ(Pixels(Resample(set, 5, 11).colours), Pixels(fromClear.colours));
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Word(fromClear.colours, x, y) & 0x8000, 0);
  }
}

// In a mask 0 is opaque and 255 transparent. With 0 everywhere the masked pass must give the
// colours of the unmasked one.
TEST(MitchellPass, OpaqueMaskChangesNoColour) {
  std::mt19937 random(7);
  for (const Format& format : kFormats) {
    const Bitmap source = RandomPicture(4, 4, format.format, random);
    const Bitmap opaque = Uniform(4, 4, TPixelFormat::pf8bit, {0});
    const Result masked = Resample(source, 2, 2, &opaque);
    EXPECT_EQ(Pixels(masked.colours), Pixels(Resample(source, 2, 2).colours)) << format.name;
    EXPECT_EQ(Pixels(masked.alpha), std::vector<std::uint8_t>(4, 0)) << format.name;
  }
}

TEST(MitchellPass, TransparentMaskLeavesBlackAndTransparent) {
  // Each weight keeps 1/256 of itself (truncated); a halving's adjusted
  // weights sum to 255, so colours vanish and the mask stays 255.
  const Bitmap white = Uniform(4, 4, TPixelFormat::pf24bit, {255, 255, 255});
  const Bitmap transparent = Uniform(4, 4, TPixelFormat::pf8bit, {255});
  const Result result = Resample(white, 2, 2, &transparent);
  EXPECT_EQ(Pixels(result.colours), std::vector<std::uint8_t>(12, 0));
  EXPECT_EQ(Pixels(result.alpha), std::vector<std::uint8_t>(4, 255));
}

// The fast passes against the reference on random pictures: shrinking,
// enlarging, equal sizes, lengths of 1 and 2, odd ratios, both row orders.
struct SizeCase {
  int srcWidth, srcHeight, dstWidth, dstHeight;
};
const SizeCase kSizes[] = {
    {1, 1, 1, 1},    {1, 1, 3, 2},    {2, 2, 1, 1},    {1, 5, 4, 2},     {2, 1, 5, 3},
    {2, 2, 2, 2},    {7, 5, 7, 5},    {97, 61, 53, 79}, {64, 48, 32, 24}, {33, 17, 70, 40},
    {41, 9, 2, 9},   {200, 3, 13, 1}, {16, 16, 16, 1}, {9, 30, 9, 31},   {50, 40, 17, 29},
    {19, 23, 100, 90}, {3, 101, 2, 7}, {300, 2, 299, 2},
};

class AgainstReference : public testing::TestWithParam<std::tuple<Format, bool>> {};

TEST_P(AgainstReference, SameBytesForEverySize) {
  const auto& [format, withMask] = GetParam();
  // Each combination of format and mask flag gets its own fixed seed, so a case run alone through
  // a test filter sees the same pictures again.
  std::mt19937 random(static_cast<unsigned>(format.format) * 2 + withMask);
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.srcWidth) + "x" + std::to_string(size.srcHeight) + " -> " +
                 std::to_string(size.dstWidth) + "x" + std::to_string(size.dstHeight));
    // Row order follows from the sizes, not from chance: 97 + 79 is even and gives a top-down
    // source, 2 + 1 is odd and gives a bottom-up one.
    const bool topDown = (size.srcWidth + size.dstHeight) % 2 == 0;
    const Bitmap source = RandomPicture(size.srcWidth, size.srcHeight, format.format, random, topDown);
    const Bitmap mask = RandomMask(size.srcWidth, size.srcHeight, random);
    // The result is dropped because the comparisons happen inside Resample.
    Resample(source, size.dstWidth, size.dstHeight, withMask ? &mask : nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AgainstReference, testing::Combine(testing::ValuesIn(kFormats), testing::Bool()),
    [](const auto& info) {
      // GoogleTest wants unique names of letters, digits and underscores, so the masked twin of
      // Bytes24 becomes Bytes24WithMask.
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "WithMask" : "");
    });

// The program picks its row code itself, the fastest the processor runs: a
// build that lost its AVX2 twin (or its SSE2 one) fails here, not only in
// the benchmarks.
TEST(RowCode, ChoiceFollowsTheProcessor) {
#if defined(QUORVEL_PORTABLE_PASSES) || !defined(__x86_64__)
  EXPECT_EQ(RowCodeInstructionSet(), TInstructionSet::kPortable);
#else
  // SSE2 belongs to the x86-64 baseline, so it is the least to expect here.
  EXPECT_EQ(RowCodeInstructionSet(), __builtin_cpu_supports("avx2") ? TInstructionSet::kAvx2 : TInstructionSet::kSse2);
#endif
  EXPECT_EQ(RowCodeInstructionSets().front(), TInstructionSet::kPortable);
}

// The equivalence tests above run every row code this processor runs. Where
// it lacks one the build has (AVX2 on an older processor), they test less:
// say so, and fail where every test must run (CI).
TEST(RowCode, EveryTwinOfTheBuildIsTestedHere) {
  std::vector<TInstructionSet> built{TInstructionSet::kPortable};
#if defined(__SSE2__) && !defined(QUORVEL_PORTABLE_PASSES)
  built.push_back(TInstructionSet::kSse2);
#endif
#if defined(QUORVEL_AVX2_PASSES)
  built.push_back(TInstructionSet::kAvx2);
#endif
  for (TInstructionSet set : built) {
    const auto& here = RowCodeInstructionSets();
    // Resample walks this same list, so a set absent from it was not compared with the reference.
    if (std::find(here.begin(), here.end(), set) == here.end()) {
      QUORVEL_SKIP_UNLESS_REQUIRED("this processor cannot run the " << NameOf(set)
                                                                      << " row code: its equivalence is untested");
    }
  }
}

// Sixteen threads share two target rows, so there are more threads than rows to hand out. Only the
// two thread counts are compared here, not the reference.
TEST(MitchellPass, ManyThreadsOnFewRowsMatchOneThread) {
  std::mt19937 random(3);
  const Bitmap source = RandomPicture(37, 3, TPixelFormat::pf24bit, random);
  Bitmap one(20, 2, TPixelFormat::pf24bit), many(20, 2, TPixelFormat::pf24bit);
  MitchellPass24(source, one, nullptr, nullptr, 1);
  MitchellPass24(source, many, nullptr, nullptr, 16);
  EXPECT_EQ(Pixels(many), Pixels(one));
}

}  // namespace
}  // namespace quorvel

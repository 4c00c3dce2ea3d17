/*
 * Checks the output size computed for a picture from its sides and the request's threshold, target
 * sides, percentage and box. Two tables of worked cases run through one parameterised test, where
 * an empty result means that the picture is left alone. The rounding is the delicate part: the
 * quotient is taken first, in 64-bit extended precision, and the product is then rounded with ties
 * to even. A final test compares millions of results with the processor's own extended arithmetic
 * where long double offers it.
 */
#include "convert/size_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/errors.h"
#include "core/extended.h"
#include "support/x87.h"

namespace quorvel {
namespace {

struct Size {
  std::int32_t width;
  std::int32_t height;
};
// The settings of one case. A target side of 0 is Auto: it is worked out from the other side, or
// from the percentage when both are 0.
struct Rules {
  std::int32_t threshold;
  std::int32_t width;
  std::int32_t height;
  int percent;
  bool fit = false;  // fit inside the box of both sides
};
struct SizeCase {
  const char* name;
  Size source;
  Rules rules;
  std::optional<TTargetSize> want;  // nothing: left alone
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Halves go to the even number: 5 at 50% is 2.5 and gives 2, 7 gives 3.5 and so 4. The stored
// quotient can tip a half: 9/100 is held slightly above 0.09, so 650 x 0.09 = 58.5 becomes 59,
// while 59/14 is held slightly below, so 7 x 59/14 = 29.5 becomes 29. In the last row 2000000000 x
// 2000000000 is far out of range and is held at kMax.
const SizeCase kSizeCases[] = {
    //                                        T     Wt    Ht   P
    {"FivePxHalfIsTwo",         {5, 7},       {0,    0,    0,   50}, TTargetSize{2, 4}},
    {"ThreePxHalfIsTwo",        {3, 3},       {0,    0,    0,   50}, TTargetSize{2, 2}},
    {"HundredFiftyAt7",         {150, 150},   {0,    0,    0,   7},  TTargetSize{10, 10}},
    {"SixFiftyAt9Is59",         {650, 650},   {0,    0,    0,   9},  TTargetSize{59, 59}},
    {"WidthQuotientBelowHalf",  {14, 7},      {0,    59,   0,   0},  TTargetSize{59, 29}},
    {"HalfTiesToEven",          {1001, 667},  {0,    0,    0,   50}, TTargetSize{500, 334}},
    {"SideBelowThreshold",      {1024, 768},  {800,  0,    0,   50}, std::nullopt},
    // Only a side above the threshold counts: one exactly at it keeps the picture.
    {"WidthAtThreshold",        {800, 1000},  {800,  0,    0,   50}, std::nullopt},
    {"HeightAtThreshold",       {1000, 800},  {800,  0,    0,   50}, std::nullopt},
    {"AboveThreshold",          {1024, 801},  {800,  0,    0,   50}, TTargetSize{512, 400}},
    {"NegativeThresholdLetsAll",{10, 10},     {-5,   0,    0,   50}, TTargetSize{5, 5}},
    {"HundredPercentSameSize",  {640, 480},   {0,    0,    0,   100},TTargetSize{640, 480}},
    {"ZeroPercentLeavesAlone",  {640, 480},   {0,    0,    0,   0},  std::nullopt},
    {"WidthKeepsAspect",        {1600, 1200}, {0,    800,  0,   0},  TTargetSize{800, 600}},
    {"HeightKeepsAspect",       {1600, 1200}, {0,    0,    600, 0},  TTargetSize{800, 600}},
    {"BothSidesIgnoreAspect",   {1600, 1200}, {0,    800,  800, 0},  TTargetSize{800, 800}},
    {"EnlargesToo",             {1600, 1200}, {0,    2000, 0,   0},  TTargetSize{2000, 1500}},
    // No side of a picture with pixels computes to 0: an empty output is no picture.
    {"OnePercentOfTinyIsOnePx", {40, 30},     {0,    0,    0,   1},  TTargetSize{1, 1}},
    {"OnePxAtHalfStaysOnePx",   {1, 1},       {0,    0,    0,   50}, TTargetSize{1, 1}},
    {"TwoByOneAtHalf",          {2, 1},       {0,    0,    0,   50}, TTargetSize{1, 1}},
    {"OneByThreeAtHalf",        {1, 3},       {0,    0,    0,   50}, TTargetSize{1, 2}},
    {"AspectSideAtLeastOnePx",  {1000, 1},    {0,    10,   0,   0},  TTargetSize{10, 1}},
    {"AspectWidthAtLeastOnePx", {1, 1000},    {0,    0,    10,  0},  TTargetSize{1, 10}},
    {"NegativeWidthPassesOn",   {200, 100},   {0,    -100, 0,   0},  TTargetSize{-100, -50}},
    {"ZeroWidthAtPercent",      {0, 10},      {0,    0,    0,   50}, TTargetSize{0, 5}},
    {"HugeSideHeldAtRangeEnd",  {1, 2000000000}, {0, 2000000000, 0, 0}, TTargetSize{2000000000, kMax}},
};

// Fitting inside a box: the sides worked out by hand, the derived one with
// exact rationals rounded to a 64-bit significand at each step.
const SizeCase kFitCases[] = {
    //                                        T     Wt    Ht    P  fit
    {"LandscapeInSquare",       {4032, 3024}, {0,    2000, 2000, 0, true}, TTargetSize{2000, 1500}},
    {"UprightPhoneInSquare",    {3024, 4032}, {0,    2000, 2000, 0, true}, TTargetSize{1500, 2000}},
    {"UprightPhoneLongEdge",    {3024, 4032}, {0,    1920, 1920, 0, true}, TTargetSize{1440, 1920}},
    {"UprightInLandscapeBox",   {3000, 4000}, {0,    1920, 1080, 0, true}, TTargetSize{810, 1080}},
    {"WideInUprightBox",        {4000, 3000}, {0,    1080, 1920, 0, true}, TTargetSize{1080, 810}},
    {"HalfPixelTiesToEven",     {1920, 1080}, {0,    1000, 1000, 0, true}, TTargetSize{1000, 562}},
    {"OneSideOutside",          {3000, 500},  {0,    2000, 2000, 0, true}, TTargetSize{2000, 333}},
    {"SquareInSquare",          {3000, 3000}, {0,    1000, 1000, 0, true}, TTargetSize{1000, 1000}},
    // The rules' worked quotient: 9/100 is held above 0.09, 650 x it above 58.5.
    {"WidthQuotientOfNinePct",  {100, 650},   {0,    9,    1000, 0, true}, TTargetSize{9, 59}},
    {"HeightQuotientOfNinePct", {650, 100},   {0,    1000, 9,    0, true}, TTargetSize{59, 9}},
    {"ThinStripeKeepsOnePx",    {10000, 10},  {0,    100,  100,  0, true}, TTargetSize{100, 1}},
    {"TallStripeKeepsOnePx",    {1, 5000},    {0,    50,   50,   0, true}, TTargetSize{1, 50}},
    {"InsideTheBoxKept",        {800, 600},   {0,    1920, 1080, 0, true}, std::nullopt},
    {"TheBoxItselfKept",        {1920, 1080}, {0,    1920, 1080, 0, true}, std::nullopt},
    {"TinyPictureKept",         {1, 1},       {0,    100,  100,  0, true}, std::nullopt},
    {"ThresholdStillFirst",     {3000, 1500}, {2000, 1000, 1000, 0, true}, std::nullopt},
    // With one side Auto the box has no other side: the width rule, enlarging too.
    {"OneSideSetIsTheSideRule", {1600, 1200}, {0,    2000, 0,    0, true}, TTargetSize{2000, 1500}},
    {"NegativeSidePassesOn",    {200, 100},   {0,    -100, 50,   0, true}, TTargetSize{-100, 50}},
};

// GoogleTest puts the instantiation's prefix before this suite name, so the plain tests further
// down can share the name without mixing two fixture classes in one suite.
class TargetSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TargetSize, MatchesRule) {
  const SizeCase& c = GetParam();
  TConversionRequest settings;
  settings.SizeThreshold = c.rules.threshold;
  settings.TargetWidth = c.rules.width;
  settings.TargetHeight = c.rules.height;
  settings.RelativePercent = c.rules.percent;
  // With a box, the side that is tighter for it is met exactly and the other is derived. 3000 x
  // 4000 in 1920 x 1080 is bound by its height: 3000 x (1080 / 4000) = 810, giving 810 x 1080. A
  // picture already inside the box is left alone, not enlarged.
  settings.FitInsideBox = c.rules.fit;
  const std::optional<TTargetSize> got = ComputeTargetSize(c.source.width, c.source.height, settings);
  // Must stop the test on a mismatch, because want is dereferenced below whenever got holds a
  // size.
  ASSERT_EQ(got.has_value(), c.want.has_value());
  if (got) {
    EXPECT_EQ(got->width, c.want->width);
    EXPECT_EQ(got->height, c.want->height);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, TargetSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });
// The same test over the box cases; the prefix Rules or Fit in a failing test's name tells which
// table to look in.
INSTANTIATE_TEST_SUITE_P(Fit, TargetSize, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Deriving a side divides by the source's other side: a width of 0 with a target width of 100 asks
// for 50 x (100 / 0). A percentage divides by 100 instead, so the table's 0 x 10 picture at 50%
// gives 0 x 5 and does not throw.
TEST(TargetSize, SideFromZeroSideIsFloatingPointDivisionByZero) {
  TConversionRequest widthOnly;
  widthOnly.TargetWidth = 100;
  TConversionRequest heightOnly;
  heightOnly.TargetHeight = 100;
  for (auto [width, height, settings] : {std::tuple{0, 50, widthOnly}, std::tuple{50, 0, heightOnly}}) {
    try {
      ComputeTargetSize(width, height, settings);
      // Reached only when the call returns. An exception of another type is not caught here and
      // fails the test through GoogleTest.
      ADD_FAILURE() << width << " x " << height << " did not throw";
    } catch (const EZeroDivide& error) {
      EXPECT_STREQ(error.what(), "Gleitkommadivision durch Null");
    }
  }
}

// Where long double is the x87 extended format it computes the rule's
// arithmetic itself: every percentage of every side up to 20000, and random
// sides and targets up to the 32-bit range, bit for bit. Sides that the
// rules hold at 1 or at the range's end are left to the cases above.
std::int64_t X87Side(std::int32_t side, std::int32_t numerator, std::int32_t denominator) {
  // The brackets matter: dividing first rounds the quotient, and that error carries into the
  // product. 650 x 9 / 100 worked from the left would be exactly 58.5 and round to 58, where the
  // rule gives 59. llrint follows the current rounding mode, by default to nearest with ties to
  // even.
  return std::llrint(static_cast<long double>(side) * (static_cast<long double>(numerator) / denominator));
}

TEST(TargetSize, ComputedSidesMatchX87) {
  if constexpr (!test::kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  int differing = 0;
  const auto check = [&differing](std::int32_t side, std::int32_t numerator, std::int32_t denominator,
                                  std::int32_t got) {
    const std::int64_t want = X87Side(side, numerator, denominator);
    // The range test comes first, so sides held at 1 or at kMax are not counted: 1 at 1% gives 0
    // here but 1 by the rules. Every difference is counted, but only the first ten are printed, to
    // keep a broken build's output readable.
    if (want >= 1 && want <= kMax && got != want && ++differing <= 10) {
      ADD_FAILURE() << side << " * (" << numerator << " / " << denominator << "): " << got << ", x87 " << want;
    }
  };
  TConversionRequest percent;
  // The request's own field is the loop counter, so each round runs with the next percentage. The
  // picture is square, which makes checking the width alone enough.
  for (percent.RelativePercent = 1; percent.RelativePercent <= 100; ++percent.RelativePercent) {
    for (std::int32_t side = 1; side <= 20000; ++side) {
      const std::optional<TTargetSize> got = ComputeTargetSize(side, side, percent);
      ASSERT_TRUE(got.has_value());
      check(side, percent.RelativePercent, 100, got->width);
    }
  }
  // Lengths spread evenly over the powers of two.
  std::mt19937_64 random(9);
  // Draws a number of bits from 1 to 31, then a value from 1 up to the largest of that many bits:
  // 1 bit gives only 1, 31 bits give up to 2147483647. The result fits 32 bits and is never 0, so
  // no division by zero can arise.
  const auto length = [&random] { return static_cast<std::int32_t>(1 + random() % ((1u << (1 + random() % 31)) - 1)); };
  for (int n = 0; n < 1000000; ++n) {
    // Fresh requests with one target side each, so that the other side is always the derived one.
    TConversionRequest width, height;
    width.TargetWidth = length();
    height.TargetHeight = length();
    const std::int32_t sourceWidth = length(), sourceHeight = length();
    // With a target width the height is derived, and the other way round below; the side that was
    // asked for is not compared.
    check(sourceHeight, width.TargetWidth, sourceWidth, ComputeTargetSize(sourceWidth, sourceHeight, width)->height);
    check(sourceWidth, height.TargetHeight, sourceHeight, ComputeTargetSize(sourceWidth, sourceHeight, height)->width);
  }
  // Gives the full number of differences, including those beyond the ten printed.
  EXPECT_EQ(differing, 0) << "sides differ";
}

}  // namespace
}  // namespace quorvel

/*
 * Checks the software 64-bit-significand arithmetic in three ways: a table of worked bit patterns,
 * small direct tests of integer rounding, comparison and division by zero, and long random runs
 * against the processor's own long double. Results are mostly compared as sign, exponent and
 * significand, because comparison by value cannot tell the two zeros apart. For the random runs,
 * operands are made as long double and converted, both sides compute, and the hardware's answer is
 * converted back into parts. Those runs are skipped where long double has another format.
 */
#include "core/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "core/errors.h"
#include "support/x87.h"

namespace quorvel {

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which does not look through to unnamed namespaces. The number one prints as +0x8000000000000000
// * 2^(0 - 63).
void PrintTo(const TExtended::TParts& parts, std::ostream* out) {
  *out << (parts.negative ? "-" : "+") << "0x" << std::hex << parts.significand << std::dec << " * 2^("
       << parts.exponent << " - 63)";
}

namespace {

using TParts = TExtended::TParts;

// The value of parts is significand * 2^(exponent - 63), so a significand with its top bit alone
// gives exactly 2^exponent.
TExtended Power2(int exponent) { return TExtended::FromParts({false, exponent, std::uint64_t{1} << 63}); }

// Expected parts worked out with exact rational arithmetic (Python's
// fractions, rounding to nearest with ties to even by hand), independent of
// any floating-point hardware.
struct WorkedCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // A function rather than a value, so that the arithmetic runs inside the named test and not
  // while the table is being initialised.
  std::function<TExtended()> compute;
  TParts want;
};
// ProductTieDown, traced: (2^32 + 1)^2 is 2^64 + 2^33 + 1. Neighbouring values there lie 2 apart,
// so the final 1 is a tie, and the even significand 2^63 + 2^32 is kept.
const WorkedCase kWorkedCases[] = {
    // The kernel's constants.
    {"SevenSixths", [] { return TExtended(7) / 6; }, {false, 0, 0x9555555555555555u}},
    {"EightNinths", [] { return TExtended(8) / 9; }, {false, -1, 0xe38e38e38e38e38eu}},
    {"MinusSevenEighteenths", [] { return TExtended(-7) / 18; }, {true, -2, 0xc71c71c71c71c71cu}},
    {"TenThirds", [] { return TExtended(10) / 3; }, {false, 1, 0xd555555555555555u}},
    {"SixteenNinths", [] { return TExtended(16) / 9; }, {false, 0, 0xe38e38e38e38e38eu}},
    // The size rules' quotients: 9/100 lies above its value, 59/14 below.
    {"NineHundredths", [] { return TExtended(9) / 100; }, {false, -4, 0xb851eb851eb851ecu}},
    {"FiftyNineFourteenths", [] { return TExtended(59) / 14; }, {false, 2, 0x86db6db6db6db6dbu}},
    {"OneOverLongest", [] { return TExtended(1) / 65535; }, {false, -16, 0x8000800080008001u}},
    {"LongestMinusOneOverLongest", [] { return TExtended(65534) / 65535; }, {false, -1, 0xfffefffefffeffffu}},
    // Ties and the bits shifted out far below the last kept one.
    {"SumTieCarriesToNextPower",
     [] { return TExtended::FromParts({false, 63, ~std::uint64_t{0}}) + Power2(-1); }, {false, 64, 1ull << 63}},
    {"DifferenceAtTieGoesToEven", [] { return TExtended(1) - Power2(-65); }, {false, 0, 1ull << 63}},
    {"DifferenceBelowTieRoundsDown",
     [] { return TExtended(1) - (Power2(-65) + Power2(-128)); }, {false, -1, ~std::uint64_t{0}}},
    {"QuotientAboveTieRoundsUp", [] { return TExtended(1) / TExtended::FromParts({false, 0, ~std::uint64_t{0}}); },
     {false, -1, 0x8000000000000001u}},
    {"FarDifferenceKeepsTheLarger", [] { return TExtended(1) - Power2(-70); }, {false, 0, 1ull << 63}},
    {"ProductTieDown", [] { return TExtended((1ll << 32) + 1) * TExtended((1ll << 32) + 1); },
     {false, 64, 0x8000000100000000u}},
    {"ProductTieUp", [] { return TExtended((1ll << 32) + 1) * TExtended((1ll << 32) + 3); },
     {false, 64, 0x8000000200000002u}},
    {"ExactLargestInteger", [] { return TExtended(std::numeric_limits<std::int64_t>::min()); },
     {true, 63, 1ull << 63}},
    // To single precision.
    {"SingleTieKeepsEven", [] { return RoundToSingle(TExtended(1) + Power2(-24)); }, {false, 0, 1ull << 63}},
    {"SingleTieRoundsToEven", [] { return RoundToSingle(TExtended(1) + TExtended(3) * Power2(-24)); },
     {false, 0, 0x8000020000000000u}},
    {"SingleOfSevenSixths", [] { return RoundToSingle(TExtended(7) / 6); }, {false, 0, 0x9555550000000000u}},
    {"SingleCarriesToNextPower",
     [] { return RoundToSingle(TExtended::FromParts({true, 5, ~std::uint64_t{0}})); }, {true, 6, 1ull << 63}},
    // Signs of zero, as IEEE gives them.
    {"ExactCancellationIsPlusZero", [] { return TExtended(-5) - TExtended(-5); }, {false, 0, 0}},
    {"MinusZeroPlusMinusZero", [] { return -TExtended(0) + -TExtended(0); }, {true, 0, 0}},
    {"ZeroTimesNegative", [] { return TExtended(0) * -3; }, {true, 0, 0}},
    {"NegativeBelowHalfRoundsToMinusZero", [] { return RoundToInteger(TExtended(-1) / 3); }, {true, 0, 0}},
    {"AbsOfMinusZero", [] { return Abs(-TExtended(0)); }, {false, 0, 0}},
};

// Without this GoogleTest would show the parameter as a dump of its raw bytes.
void PrintTo(const WorkedCase& c, std::ostream* out) { *out << c.name; }

class ExtendedWorked : public testing::TestWithParam<WorkedCase> {};

// Compares parts, since == on the values would accept a zero of the wrong sign.
TEST_P(ExtendedWorked, GivesTheNearestValue) { EXPECT_EQ(GetParam().compute().Parts(), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Values, ExtendedWorked, testing::ValuesIn(kWorkedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extended, RoundsToIntegersWithTiesToEven) {
  struct Case {
    std::int64_t numerator, denominator, want;
  };
  // The largest integer halved is 2^62 - 0.5, a tie between the odd 2^62 - 1 and the even 2^62.
  const Case cases[] = {{5, 2, 2},   {7, 2, 4},   {-5, 2, -2}, {-3, 2, -2},  {1, 2, 0},
                        {3, 4, 1},   {-1, 2, 0},  {117, 2, 58}, {119, 2, 60}, {2, 3, 1},
                        {std::numeric_limits<std::int64_t>::max(), 2, 1ll << 62}, {-7, 1, -7},
                        {std::numeric_limits<std::int64_t>::max(), 1, std::numeric_limits<std::int64_t>::max()}};
  for (const Case& c : cases) {
    // The quotient is itself rounded to 64 bits, but halves are exact, so a tie is still a tie
    // when it is rounded to an integer.
    const TExtended value = TExtended(c.numerator) / c.denominator;
    EXPECT_EQ(ToInteger(value), c.want) << c.numerator << " / " << c.denominator;
    EXPECT_EQ(RoundToInteger(value), TExtended(c.want)) << c.numerator << " / " << c.denominator;
  }
  // Beyond 64 bits the integer is held at the range's ends.
  EXPECT_EQ(ToInteger(TExtended(std::numeric_limits<std::int64_t>::max()) * 4),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ToInteger(TExtended(std::numeric_limits<std::int64_t>::min()) * 4),
            std::numeric_limits<std::int64_t>::min());
}

TEST(Extended, ComparesByValue) {
  EXPECT_EQ(TExtended(0), -TExtended(0));
  EXPECT_LT(TExtended(-3), TExtended(-2));
  EXPECT_LT(TExtended(-1) / 3, TExtended(0));
  EXPECT_LT(TExtended(1) / 3, TExtended(1) / 2);
  // Crosses a power of two: the smaller number has the lower exponent but the larger significand,
  // so the exponent must decide first.
  EXPECT_GT(TExtended(2), TExtended(2) - Power2(-62));
  EXPECT_GE(TExtended(4) / 2, 2);
  // From 0.5 to 1 neighbouring values lie 2^-64 apart, so the two sides differ by a single last
  // bit.
  EXPECT_FALSE(TExtended(2) / 3 == TExtended(2000) / 3000 + Power2(-64));
  EXPECT_TRUE(TExtended(2) / 3 == TExtended(2000) / 3000);
}

TEST(Extended, DivisionByZeroIsTheFloatingPointFault) {
  // Zero divided by zero must raise the same error as one divided by zero.
  for (const TExtended dividend : {TExtended(1), TExtended(0), -TExtended(0)}) {
    try {
      (void)(dividend / TExtended(0));
      ADD_FAILURE() << "no error";
    } catch (const EZeroDivide& error) {
      EXPECT_STREQ(error.what(), "Gleitkommadivision durch Null");
    }
  }
}

// Where long double is the x87 extended format, it is the hardware's answer
// to every operation: random operands, many of them sparse or close to each
// other, so that ties, cancellations and every shift distance occur.
TExtended FromLongDouble(long double value) {
  // Zero has no leading bit to normalise, so it gets exponent 0; signbit is needed because -0 also
  // equals 0.
  if (value == 0) return TExtended::FromParts({std::signbit(value), 0, 0});
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 to below 1
  // frexp's fraction starts at 0.5 where the parts count from 1, hence exponent - 1. For 1.0 it
  // gives 0.5 and 1, which become exponent 0 and significand 2^63.
  return TExtended::FromParts(
      {std::signbit(value), exponent - 1, static_cast<std::uint64_t>(std::ldexp(fraction, 64))});
}

// The inverse of FromLongDouble, exact only if long double holds 64 significant bits. Negating
// last keeps the sign of a zero.
long double ToLongDouble(TExtended value) {
  const TParts parts = value.Parts();
  const long double magnitude = std::ldexp(static_cast<long double>(parts.significand), parts.exponent - 63);
  return parts.negative ? -magnitude : magnitude;
}

// The fixed seed makes a failing run repeat with the same operands.
class RandomOperands {
 public:
  long double Next() {
    // The top bit is forced on, so the significand is normalised and the operand is not zero.
    std::uint64_t significand = random_() | (1ull << 63);
    switch (random_() % 4) {
      // A shift of 63 leaves the top bit alone, a power of two; a shift of 0 changes nothing.
      case 0: significand &= ~((1ull << (random_() % 64)) - 1); break;  // trailing zeros
      case 1: significand |= (1ull << (random_() % 64)) - 1; break;     // trailing ones
      default: break;
    }
    // From -70 to 70: wide enough for one operand to vanish below the other's last bit, yet well
    // inside float's normal range, which the single-precision check needs.
    const int exponent = static_cast<int>(random_() % 141) - 70;
    const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent - 63);
    return random_() % 2 ? -magnitude : magnitude;
  }
  // A second operand: unrelated, or the first one nudged, or scaled apart.
  long double Near(long double first) {
    switch (random_() % 4) {
      // The difference of the pair is then a small fraction of the first operand, so most leading
      // bits cancel.
      case 0: return first + std::ldexp(first, -static_cast<int>(random_() % 70));
      case 1: return -first * std::ldexp(1.0L, static_cast<int>(random_() % 140) - 70);
      // Mostly the exact opposite, whose sum must be plus zero; one time in eight a zero operand.
      case 2: return random_() % 8 == 0 ? 0.0L : -first;
      default: return Next();
    }
  }

 private:
  std::mt19937_64 random_{21};
};

TEST(Extended, EveryOperationGivesTheBitsOfX87) {
  if constexpr (!test::kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  RandomOperands operands;
  for (int n = 0; n < 300000; ++n) {
    const long double a = operands.Next();
    const long double b = operands.Near(a);
    const TExtended x = FromLongDouble(a), y = FromLongDouble(b);
    // Shows that the conversions lose nothing before the comparisons below rely on them.
    ASSERT_EQ(ToLongDouble(x), a);
    ASSERT_EQ((x + y).Parts(), FromLongDouble(a + b).Parts()) << a << " + " << b;
    ASSERT_EQ((x - y).Parts(), FromLongDouble(a - b).Parts()) << a << " - " << b;
    ASSERT_EQ((x * y).Parts(), FromLongDouble(a * b).Parts()) << a << " * " << b;
    // The hardware would give an infinity here, while TExtended throws.
    if (b != 0) {
      ASSERT_EQ((x / y).Parts(), FromLongDouble(a / b).Parts()) << a << " / " << b;
    }
    ASSERT_EQ(x < y, a < b) << a << " < " << b;
    ASSERT_EQ(x == y, a == b) << a << " == " << b;
    ASSERT_EQ(RoundToSingle(x).Parts(), FromLongDouble(static_cast<float>(a)).Parts()) << a;
    ASSERT_EQ(RoundToInteger(x).Parts(), FromLongDouble(std::nearbyint(a)).Parts()) << a;
    // llrint has no defined result outside 64 bits, where ToInteger holds at the range's ends.
    if (std::fabs(a) < 0x1p62L) {
      ASSERT_EQ(ToInteger(x), std::llrint(a)) << a;
    }
  }
}

TEST(Extended, IntegersConvertAsX87ConvertsThem) {
  if constexpr (!test::kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  std::mt19937_64 random(6);
  for (int n = 0; n < 100000; ++n) {
    // Shifting by 1 to 63 clears the sign bit, so -value cannot overflow, and spreads the integers
    // over all lengths down to zero.
    const auto value = static_cast<std::int64_t>(random() >> (1 + random() % 63));
    for (const std::int64_t integer : {value, -value}) {
      ASSERT_EQ(TExtended(integer).Parts(), FromLongDouble(static_cast<long double>(integer)).Parts()) << integer;
      // Halves of odd integers are ties.
      const TExtended half = TExtended(integer) / 2;
      // Halving only lowers the exponent, so both sides round the same exact half.
      ASSERT_EQ(ToInteger(half), std::llrint(static_cast<long double>(integer) / 2)) << integer;
    }
  }
}

}  // namespace
}  // namespace quorvel

#pragma once
// Whether long double is the x87 extended format, whose arithmetic
// core/extended.h reproduces: where it is, tests and benchmarks compare the
// two; elsewhere (aarch64's 113-bit significand, MSVC's 53 bits) they skip.

#include <limits>

namespace quorvel::test {

inline constexpr bool kLongDoubleIsX87 = std::numeric_limits<long double>::digits == 64 &&
                                         std::numeric_limits<long double>::max_exponent == 16384;

}  // namespace quorvel::test

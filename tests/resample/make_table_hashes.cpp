// Writes contributor_table_hashes.inc to standard output: the fingerprint of
// the weight table of each (source length, target length) pair, computed in
// x87 extended arithmetic (long double on x86 with GCC or Clang), which the
// tables of every platform must match. Refuses to run elsewhere.
//   build/tests/resample/make_table_hashes > tests/resample/contributor_table_hashes.inc

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>

#include "resample/contributor_formula.h"
#include "support/x87.h"
#include "table_hash.h"

namespace {

// splitmix64: the same numbers on every platform, unlike the standard
// library's distributions.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// 1 to 65535, spread evenly over the powers of two: most pairs stay cheap.
std::int32_t RandomLength(std::uint64_t& state) {
  const int bits = 1 + static_cast<int>(NextRandom(state) % 16);
  const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
  return static_cast<std::int32_t>(1 + NextRandom(state) % top);
}

}  // namespace

int main() {
  if (!quorvel::test::kLongDoubleIsX87) {
    std::fputs("make_table_hashes: long double is not the x87 extended format here\n", stderr);
    return 1;
  }
  std::set<std::pair<std::int32_t, std::int32_t>> pairs;
  const std::int32_t small[] = {1,  2,  3,  4,  5,  6,   7,   8,   9,   10,  11,  12,  15,  16,  17, 31,
                                32, 33, 41, 63, 64, 65,  99,  100, 101, 127, 128, 129, 255, 256, 257};
  for (std::int32_t source : small) {
    for (std::int32_t target : small) pairs.insert({source, target});
  }
  // Sides of photographs and screens at the percentages people pick.
  const std::int32_t sides[] = {480,  600,  640,  720,  768,  800,  960,  1024, 1080, 1200, 1280,
                                1440, 1536, 1600, 1920, 2000, 2048, 2448, 2560, 2880, 3000, 3024,
                                3264, 4000, 4032, 5120, 5304, 6000, 7952};
  const std::int32_t percents[] = {1, 7, 9, 10, 25, 33, 50, 66, 75, 90, 99, 101, 150, 200};
  for (std::int32_t side : sides) {
    for (std::int32_t percent : percents) {
      pairs.insert({side, std::max<std::int32_t>(1, (side * percent + 50) / 100)});
    }
  }
  // Long lengths, where position times length leaves 32 bits.
  for (auto pair : {std::pair{65535, 1}, {1, 65535}, {65535, 65534}, {65534, 65535}, {65535, 32768},
                    {46341, 46340}, {46340, 46341}, {50000, 49999}, {49999, 50000}, {65535, 2}}) {
    pairs.insert(pair);
  }
  std::uint64_t state = 21;
  for (int k = 0; k < 400; ++k) {
    const std::int32_t source = RandomLength(state);
    pairs.insert({source, RandomLength(state)});
  }
  std::puts("// Made by make_table_hashes.cpp in x87 extended arithmetic: source length,\n"
            "// target length, TableHash of the weight table.");
  for (const auto& [source, target] : pairs) {
    const auto table = quorvel::BuildContributorTable<long double>(source, target);
    std::printf("{%d, %d, 0x%016llxu},\n", source, target,
                static_cast<unsigned long long>(quorvel::TableHash(table)));
  }
  return 0;
}

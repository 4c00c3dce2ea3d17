// The weight tables computed in TExtended, as the program computes them,
// against the same formula in long double where that is the x87 extended
// format: the hardware's own rounding is the yardstick. Every pair of
// lengths from 1 to 600, and random pairs up to 65535. Elsewhere the tests
// are skipped; contributor_hashes_test holds every platform to x87's tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "resample/contributor_formula.h"
#include "support/x87.h"

namespace quorvel {
namespace {

// Empty when the tables are the same, else where they first differ.
std::string Difference(const TContributorTable& got, const TContributorTable& want) {
  if (got.size() != want.size()) return "lengths " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const TContributorList& a = got[i];
    const TContributorList& b = want[i];
    bool same = a.LastIndex == b.LastIndex && a.Items.size() == b.Items.size();
    for (std::int32_t k = 0; same && k <= a.LastIndex; ++k) {
      const auto at = static_cast<std::size_t>(k);
      same = a.Items[at].SourceIndex == b.Items[at].SourceIndex && a.Items[at].Weight == b.Items[at].Weight;
    }
    if (!same) {
      std::ostringstream text;
      text << "position " << i << ":";
      for (const TContributorList* list : {&a, &b}) {
        text << (list == &a ? " TExtended" : ", x87");
        for (std::int32_t k = 0; k <= list->LastIndex; ++k) {
          const TContributor& item = list->Items[static_cast<std::size_t>(k)];
          text << " (" << item.SourceIndex << ", " << item.Weight << ")";
        }
      }
      return text.str();
    }
  }
  return {};
}

// Compares the tables of one pair; reports the first few pairs that differ.
class PairChecker {
 public:
  void Check(std::int64_t source, std::int64_t target) {
    const std::string difference = Difference(BuildContributorTable<TExtended>(source, target),
                                              BuildContributorTable<long double>(source, target));
    if (!difference.empty() && ++differing_ <= 5) {
      ADD_FAILURE() << source << " -> " << target << " differs at " << difference;
    }
  }
  ~PairChecker() { EXPECT_EQ(differing_, 0) << "pairs whose tables differ"; }

 private:
  int differing_ = 0;
};

// An unoptimised build (the sanitizer run) checks every 16th pair: there the
// arithmetic is more than ten times as slow, and what that run looks for
// is undefined behaviour, which a sample finds as well.
#if defined(__OPTIMIZE__)
constexpr int kSample = 1;
#else
constexpr int kSample = 16;
#endif

// Each shard takes every kShards-th source length, so that the shards, which
// CTest runs in parallel, take about the same time.
constexpr int kShards = 8;
class AllPairsUpTo600 : public testing::TestWithParam<int> {};

TEST_P(AllPairsUpTo600, MatchX87) {
  if constexpr (!test::kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  PairChecker checker;
  for (std::int64_t source = 1 + GetParam(); source <= 600; source += kShards * kSample) {
    for (std::int64_t target = 1; target <= 600; ++target) checker.Check(source, target);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, AllPairsUpTo600, testing::Range(0, kShards));

// Lengths spread evenly over the powers of two up to 65535, so that long
// ones occur without every pair costing a long table.
class RandomPairs : public testing::TestWithParam<int> {};

TEST_P(RandomPairs, MatchX87) {
  if constexpr (!test::kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  std::mt19937_64 random(static_cast<std::uint64_t>(GetParam()));
  const auto length = [&random] {
    const std::uint64_t top = (std::uint64_t{1} << (1 + random() % 16)) - 1;
    return static_cast<std::int64_t>(1 + random() % top);
  };
  PairChecker checker;
  for (int n = 0; n < 750 / kSample; ++n) {
    const std::int64_t source = length();
    checker.Check(source, length());
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomPairs, testing::Range(0, 4));

}  // namespace
}  // namespace quorvel

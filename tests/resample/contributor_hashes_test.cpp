// The weight tables of every platform are those of x87 extended arithmetic:
// the fingerprints of 1734 tables (small lengths paired with each other,
// photograph sides at common percentages, the longest lengths and random
// pairs up to 65535), made on x86-64, against the tables this build makes.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "resample/contributors.h"
#include "table_hash.h"

namespace quorvel {
namespace {

struct TableHashRow {
  std::int32_t source;
  std::int32_t target;
  std::uint64_t hash;
};
const TableHashRow kTableHashes[] = {
#include "contributor_table_hashes.inc"
};

// Each shard takes every kShards-th row, so that CTest runs them in parallel
// (the slow platforms are emulated).
constexpr std::size_t kShards = 8;
class ContributorTableHashes : public testing::TestWithParam<std::size_t> {};

TEST_P(ContributorTableHashes, EveryTableIsTheOneMadeOnX86) {
  int differing = 0;
  for (std::size_t n = GetParam(); n < std::size(kTableHashes); n += kShards) {
    const TableHashRow& row = kTableHashes[n];
    const std::uint64_t hash = TableHash(*GetContributorTable(row.source, row.target));
    if (hash != row.hash && ++differing <= 10) {
      ADD_FAILURE() << row.source << " -> " << row.target << ": table hash " << std::hex << hash << ", made on x86 "
                    << row.hash;
    }
  }
  EXPECT_EQ(differing, 0) << "tables differ";
}

INSTANTIATE_TEST_SUITE_P(Shards, ContributorTableHashes, testing::Range(std::size_t{0}, kShards));

}  // namespace
}  // namespace quorvel

/*
 * Pins down the tables of GetContributorTable, which hold one list per target position, each entry
 * naming a source pixel and its 16.16 weight. Worked lists fix the weights and the mirroring at
 * both ends; other tests cover odd lengths, very long ones and refused ones. The rest concern the
 * cache behind the function: which pairs share a table, which one is dropped when it is full, and
 * what threads asking together receive. Most checks first turn a list into plain pairs, so that
 * order and repeated pixels count in the comparison.
 */
#include "resample/contributors.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace quorvel {
namespace {

using Pairs = std::vector<std::pair<int, int>>;  // (SourceIndex, Weight) in list order

// LastIndex is inclusive, and Items can be longer than the part in use, so the loop must not run
// to Items.size(). With LastIndex -1 the result is empty.
Pairs Contributors(const TContributorList& list) {
  Pairs pairs;
  for (int n = 0; n <= list.LastIndex; ++n) {
    pairs.emplace_back(list.Items[static_cast<std::size_t>(n)].SourceIndex,
                       list.Items[static_cast<std::size_t>(n)].Weight);
  }
  return pairs;
}

struct ListCase {
  const char* name;
  int source, target, position;
  Pairs want;
};
// At equal size or enlarged, the weight is 58254 at distance 0, 35044 at 0.5, 3641 at 1 and -2276
// at 1.5. Halving stretches the distances by two and halves the weights, so 29127, 17522, 1820 and
// -1138 stand at 0, 1, 2 and 3. The two ends mirror differently: -1 becomes 1, without repeating
// pixel 0, but in a source of 4 position 4 becomes 3 and 5 becomes 2, which repeats the last
// pixel. A source index can therefore occur twice in a list, and the entries stay separate.
const ListCase kListCases[] = {
    {"Halve4To2At0", 4, 2, 0,
     {{3, -1138}, {2, 1820}, {1, 17522}, {0, 29127}, {1, 17522}, {2, 1820}, {3, -1138}}},
    {"Halve4To2At1", 4, 2, 1,
     {{1, -1138}, {0, 1820}, {1, 17522}, {2, 29127}, {3, 17522}, {3, 1820}, {2, -1138}}},
    {"Double2To4At0", 2, 4, 0, {{1, 3641}, {0, 58254}, {1, 3641}}},
    {"Double2To4At1", 2, 4, 1, {{1, -2276}, {0, 35044}, {1, 35044}, {1, -2276}}},
    {"Double2To4At2", 2, 4, 2, {{0, 3641}, {1, 58254}, {1, 3641}}},
    {"Double2To4At3", 2, 4, 3, {{0, -2276}, {1, 35044}, {1, 35044}, {0, -2276}}},
    {"Equal5At0", 5, 5, 0, {{1, 3641}, {0, 58254}, {1, 3641}}},
    {"Equal5At2", 5, 5, 2, {{1, 3641}, {2, 58254}, {3, 3641}}},
    {"Equal5At4", 5, 5, 4, {{3, 3641}, {4, 58254}, {4, 3641}}},
    {"Shrink3To2At0", 3, 2, 0, {{2, -1438}, {1, 15103}, {0, 38836}, {1, 15103}, {2, -1438}}},
};

class ContributorList : public testing::TestWithParam<ListCase> {};

TEST_P(ContributorList, MatchesWorkedValues) {
  const ListCase& c = GetParam();
  const auto table = GetContributorTable(c.source, c.target);
  ASSERT_EQ(table->size(), static_cast<std::size_t>(c.target));
  EXPECT_EQ(Contributors((*table)[static_cast<std::size_t>(c.position)]), c.want);
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, ContributorList, testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

int WeightSum(const TContributorList& list) {
  int sum = 0;
  for (const auto& [index, weight] : Contributors(list)) sum += weight;
  return sum;
}

TEST(ContributorTable, WeightSumsAreNotNormalised) {
  const auto halve = GetContributorTable(4, 2);
  EXPECT_EQ(WeightSum((*halve)[0]), 65535);
  EXPECT_EQ(WeightSum((*halve)[1]), 65535);
  const auto threeToTwo = GetContributorTable(3, 2);
  // 38836 + 2 * 15103 - 2 * 1438 is 66166, about 1% above 65536, and the next position falls about
  // 1% below. Dividing by the sum would change these tables.
  EXPECT_EQ(WeightSum((*threeToTwo)[0]), 66166);
  EXPECT_EQ(WeightSum((*threeToTwo)[1]), 64906);
}

TEST(ContributorTable, ListsHaveTheirRoomAndStayInsideIt) {
  for (const TContributorList& list : *GetContributorTable(640, 480)) {
    EXPECT_EQ(list.Items.size(), 6u);  // (4 * 640) div 480 + 1
    EXPECT_EQ(list.LastIndex, 4);
  }
  for (const TContributorList& list : *GetContributorTable(480, 640)) {
    // Enlarging keeps a window four source pixels wide, so the room stays at 5; the formula for
    // shrinking would give (4 * 480) div 640 + 1 = 4.
    EXPECT_EQ(list.Items.size(), 5u);
    EXPECT_LE(list.LastIndex, 3);
  }
}

TEST(ContributorTable, CacheReturnsTheSameTablePerPair) {
  const auto first = GetContributorTable(123, 45);
  // This compares pointers, not contents: the second call must return the very same table. The
  // order of the two lengths is part of the key.
  EXPECT_EQ(GetContributorTable(123, 45), first);
  const auto reverse = GetContributorTable(45, 123);
  EXPECT_NE(reverse, first);
  EXPECT_EQ(reverse->size(), 123u);
  EXPECT_EQ(GetContributorTable(45, 123), reverse);
}

bool SameContents(const TContributorTable& a, const TContributorTable& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Contributors(a[i]) != Contributors(b[i])) return false;
  }
  return true;
}

TEST(ContributorTable, CacheLetsTheLeastRecentlyUsedPairGo) {
  const auto kept = GetContributorTable(7001, 3001);
  const auto dropped = GetContributorTable(7002, 3002);
  // With the two pairs above, these fill the cache exactly, and whatever earlier tests left in it
  // goes first. The 7001 pair is then the oldest until the next lookup renews it, which leaves
  // 7002 to be dropped.
  for (int k = 0; k < kContributorCacheEntries - 2; ++k) GetContributorTable(100 + k, 50);
  EXPECT_EQ(GetContributorTable(7001, 3001), kept);  // used again: now the most recent
  GetContributorTable(999, 500);                      // one pair more than the cache holds

  EXPECT_EQ(GetContributorTable(7001, 3001), kept);
  const auto rebuilt = GetContributorTable(7002, 3002);
  // The old table is still held here, so the new one cannot land at its address and the two
  // pointers must differ.
  EXPECT_NE(rebuilt, dropped);
  // The caller's pointer still holds the table the cache let go.
  EXPECT_TRUE(SameContents(*rebuilt, *dropped));
}

TEST(ContributorTable, ThreadsAskingAtOnceShareOneTablePerPair) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes only its own slot and needs no lock; the
  // slots are read after the joins.
  std::vector<std::shared_ptr<const TContributorTable>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Two pairs, each asked for by half the threads while it is being built.
    threads.emplace_back([&got, t] { got[static_cast<std::size_t>(t)] = GetContributorTable(40000 + t % 2, 9973); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 2; t < kThreads; ++t) EXPECT_EQ(got[static_cast<std::size_t>(t)], got[static_cast<std::size_t>(t % 2)]) << t;
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(got[0]->size(), 9973u);
}

// The mirror rule alone names positions outside the source for these pairs.
struct EdgeCase {
  const char* name;
  int source, target;
};
const EdgeCase kEdgeCases[] = {
    {"SourceOfOneEnlarged", 1, 2},   {"SourceOfOneKept", 1, 1},    {"SourceOfOneToMany", 1, 7},
    {"TwoToOne", 2, 1},              {"ManyToOne", 9, 1},          {"FortyOneToTwo", 41, 2},
    {"OddShrinkToTwo", 101, 2},      {"WideShrink", 5000, 3},
};

class ContributorEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(ContributorEdges, EveryContributorNamesAPixelOfTheSource) {
  const EdgeCase& c = GetParam();
  const auto table = GetContributorTable(c.source, c.target);
  ASSERT_EQ(table->size(), static_cast<std::size_t>(c.target));
  for (const TContributorList& list : *table) {
    EXPECT_GE(list.LastIndex, 0);
    // Must stop the test before the loop below, which reads Items up to LastIndex.
    ASSERT_LT(list.LastIndex, static_cast<int>(list.Items.size()));
    for (const auto& [index, weight] : Contributors(list)) {
      EXPECT_GE(index, 0);
      EXPECT_LT(index, c.source);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ContributorEdges, testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContributorTable, FortyOneToTwoKeepsTheFarPositionWithWeightZero) {
  // Position -41 reflects to 41, one past the source; it carries no weight
  // and is brought inside as 40.
  const Pairs first = Contributors((*GetContributorTable(41, 2))[0]);
  ASSERT_FALSE(first.empty());
  // Lists run from the lowest position upwards, before mirroring, so the far left one comes first.
  EXPECT_EQ(first.front(), std::make_pair(40, 0));
}

TEST(ContributorTable, SourceOfOneGivesItsPixelFullWeight) {
  // 1 -> 2 mirrors to 1 and -1; all of them are the single pixel 0.
  const auto table = GetContributorTable(1, 2);
  for (const TContributorList& list : *table) {
    for (const auto& [index, weight] : Contributors(list)) EXPECT_EQ(index, 0);
  }
  EXPECT_EQ(Contributors((*table)[0]), (Pairs{{0, 3641}, {0, 58254}, {0, 3641}}));
}

TEST(ContributorTable, LengthsBelowOneAreRefused) {
  EXPECT_THROW(GetContributorTable(0, 5), EInvalidGraphicOperation);
  EXPECT_THROW(GetContributorTable(5, 0), EInvalidGraphicOperation);
  EXPECT_THROW(GetContributorTable(-3, 5), EInvalidGraphicOperation);
}

TEST(ContributorTable, LongLengthsKeepTheirWindowsAroundThePosition) {
  // Near the far end, position * length leaves 32-bit range for these pairs.
  for (const auto& [source, target] : {std::pair{50000, 49999}, std::pair{49999, 50000}}) {
    const auto table = GetContributorTable(source, target);
    // 49995 * 50000 is about 2.5 billion, beyond 2^31. The loop stops short of the last three
    // positions, so no window in it reaches the mirrored end, and the indices must lie around the
    // centre: two source pixels to each side, with 2.5 allowing for the slight stretch when
    // shrinking.
    for (int i = target - 20; i < target - 3; ++i) {
      const Pairs pairs = Contributors((*table)[static_cast<std::size_t>(i)]);
      ASSERT_GE(pairs.size(), 3u) << source << " -> " << target << " at " << i;
      const double centre = static_cast<double>(i) * source / target;
      for (const auto& [index, weight] : pairs) EXPECT_NEAR(index, centre, 2.5) << i;
    }
  }
}

}  // namespace
}  // namespace quorvel

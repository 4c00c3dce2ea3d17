#include "resample/prepared_table.h"

#include <algorithm>
#include <cstddef>

namespace quorvel {
namespace {

struct Pair {
  std::int32_t first, second, weightFirst, weightSecond;
};

// Slice s of a weight cut into `slices` int16 parts that sum to it (one
// part when |w| < 32768, two halves below 65536).
std::int32_t WeightSlice(std::int32_t weight, int slices, int s) {
  if (slices == 1) return weight;
  const std::int32_t half = weight >> 1;
  return s == 0 ? half : weight - half;
}

// Two int16 weights as one lane repeated: w0 in the low half multiplies the
// low value of a data lane, w1 the high one.
TWeightLanes WeightPair(std::int32_t w0, std::int32_t w1) {
  const auto pair = static_cast<std::int32_t>(static_cast<std::uint16_t>(w0) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(w1)) << 16));
  return {{pair, pair, pair, pair}};
}

std::vector<Pair> PairsOf(const TContributorList& list) {
  std::vector<TContributor> items(list.Items.begin(), list.Items.begin() + (list.LastIndex + 1));
  std::sort(items.begin(), items.end(),
            [](const TContributor& a, const TContributor& b) { return a.SourceIndex < b.SourceIndex; });
  std::vector<Pair> pairs;
  for (std::size_t n = 0; n < items.size(); ++n) {
    if (n + 1 < items.size() && items[n + 1].SourceIndex == items[n].SourceIndex + 1) {
      pairs.push_back({items[n].SourceIndex, items[n + 1].SourceIndex, items[n].Weight, items[n + 1].Weight});
      ++n;
    } else {
      pairs.push_back({items[n].SourceIndex, items[n].SourceIndex, items[n].Weight, 0});
    }
  }
  return pairs;
}

struct Quad {
  std::int32_t column;
  std::int32_t weight[4];  // columns column..column+3
};

struct Entry {
  std::int32_t column, weight, layer;
};

// A list's contributors (pairs taken apart again) as quads, in `quads`;
// `entries` is room to work in. Columns named once are covered from the
// left, each quad starting at the first column left; a column named a
// second time goes to a second layer of quads, made the same way.
void QuadsOf(const std::vector<Pair>& pairs, std::vector<Entry>& entries, std::vector<Quad>& quads) {
  // In the order of the pairs, the columns do not descend.
  entries.clear();
  for (const Pair& pair : pairs) {
    entries.push_back({pair.first, pair.weightFirst, 0});
    if (pair.second != pair.first) entries.push_back({pair.second, pair.weightSecond, 0});
  }
  for (std::size_t n = 1; n < entries.size(); ++n) {
    if (entries[n].column == entries[n - 1].column) entries[n].layer = entries[n - 1].layer + 1;
  }
  // Layer by layer in one pass: a list that clamps half its window to an
  // edge column (a shrink to 1) names that column thousands of times, and a
  // scan of all entries per layer would take seconds.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.layer < b.layer; });
  quads.clear();
  std::size_t layerStart = 0;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const Entry& entry = entries[n];
    if (n > 0 && entry.layer != entries[n - 1].layer) layerStart = quads.size();
    // Within a layer the columns ascend and differ.
    if (quads.size() == layerStart || entry.column >= quads.back().column + 4) {
      quads.push_back({entry.column, {0, 0, 0, 0}});
    }
    quads.back().weight[entry.column - quads.back().column] = entry.weight;
  }
}

}  // namespace

TPreparedTable PrepareTable(const TContributorTable& table, std::int32_t sourceLength) {
  TPreparedTable prepared;
  prepared.sourceLength = sourceLength;
  prepared.targetLength = static_cast<std::int32_t>(table.size());
  prepared.paddedLength = (prepared.targetLength + 3) / 4 * 4;

  std::vector<std::vector<Pair>> lists;
  lists.reserve(table.size());
  for (const TContributorList& list : table) {
    lists.push_back(PairsOf(list));
    prepared.pairs = std::max(prepared.pairs, static_cast<int>(lists.back().size()));
    for (const Pair& pair : lists.back()) {
      for (std::int32_t weight : {pair.weightFirst, pair.weightSecond}) {
        if (weight < -32768 || weight > 32767) prepared.slices = 2;
      }
    }
  }

  const auto positions = static_cast<std::size_t>(prepared.paddedLength);
  const auto pairs = static_cast<std::size_t>(prepared.pairs);
  const auto slices = static_cast<std::size_t>(prepared.slices);
  prepared.pairCount.assign(positions, 0);
  prepared.first.assign(positions * pairs, 0);
  prepared.second.assign(positions * pairs, 0);
  prepared.weightFirst.assign(positions * pairs, 0);
  prepared.weightSecond.assign(positions * pairs, 0);
  prepared.lanes.assign(positions * pairs * slices, WeightPair(0, 0));
  prepared.needed.assign(table.size(), 0);
  prepared.lowestAhead.assign(table.size(), 0);

  std::int32_t needed = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::vector<Pair>& list = lists[i];
    prepared.pairCount[i] = static_cast<std::int32_t>(list.size());
    // An empty list reads nothing; it is given the bounds of the position
    // before it, so that it widens no window.
    std::int32_t low = std::max(needed - 1, 0), high = low;
    for (std::size_t p = 0; p < list.size(); ++p) {
      const std::size_t at = i * pairs + p;
      const Pair& pair = list[p];
      prepared.first[at] = pair.first;
      prepared.second[at] = pair.second;
      prepared.weightFirst[at] = pair.weightFirst;
      prepared.weightSecond[at] = pair.weightSecond;
      for (std::size_t s = 0; s < slices; ++s) {
        prepared.lanes[at * slices + s] =
            WeightPair(WeightSlice(pair.weightFirst, prepared.slices, static_cast<int>(s)),
                       WeightSlice(pair.weightSecond, prepared.slices, static_cast<int>(s)));
      }
      if (p == 0) low = high = pair.first;
      low = std::min(low, pair.first);
      high = std::max(high, pair.second);
    }
    needed = std::max(needed, high + 1);
    prepared.needed[i] = needed;
    prepared.lowestAhead[i] = low;
  }

  const std::size_t groups = (lists.size() + 7) / 8;
  prepared.groupQuads.assign(groups, 0);
  prepared.groupStart.assign(groups, 0);
  prepared.quadColumn.reserve(groups * 8 * (pairs + 1) / 2);
  prepared.quadWeights.reserve(prepared.quadColumn.capacity() * slices);
  std::vector<Entry> entries;
  std::vector<Quad> quads[8];
  for (std::size_t g = 0; g < groups; ++g) {
    std::int32_t count = 0;
    for (std::size_t i = 8 * g; i < 8 * g + 8; ++i) {
      quads[i - 8 * g].clear();
      if (i < lists.size()) QuadsOf(lists[i], entries, quads[i - 8 * g]);
      count = std::max(count, static_cast<std::int32_t>(quads[i - 8 * g].size()));
    }
    prepared.groupQuads[g] = count;
    prepared.groupStart[g] = prepared.quadColumn.size();
    for (const std::vector<Quad>& position : quads) {
      for (std::size_t q = 0; q < static_cast<std::size_t>(count); ++q) {
        const Quad quad = q < position.size() ? position[q] : Quad{0, {0, 0, 0, 0}};
        prepared.quadColumn.push_back(quad.column);
        for (std::size_t s = 0; s < slices; ++s) {
          TQuadWeights weights;
          for (int n = 0; n < 4; ++n) {
            weights.weight[n] =
                static_cast<std::int16_t>(WeightSlice(quad.weight[n], prepared.slices, static_cast<int>(s)));
          }
          prepared.quadWeights.push_back(weights);
        }
      }
    }
  }
  prepared.fewestQuads = *std::min_element(prepared.groupQuads.begin(), prepared.groupQuads.end());

  for (std::size_t i = lists.size(); i-- > 0;) {
    if (i + 1 < lists.size()) prepared.lowestAhead[i] = std::min(prepared.lowestAhead[i], prepared.lowestAhead[i + 1]);
    prepared.window = std::max(prepared.window, prepared.needed[i] - prepared.lowestAhead[i]);
  }
  return prepared;
}

}  // namespace quorvel

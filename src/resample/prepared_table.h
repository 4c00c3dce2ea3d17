#pragma once
// A contributor table in the one form every Mitchell pass reads: the SSE2,
// AVX2 and portable row code in both directions, and the masked pass.
// Internal to the module.

#include <cstdint>
#include <memory>
#include <vector>

#include "resample/contributors.h"

namespace quorvel {

// Four 32-bit lanes, one SSE2 register of weights, kept as plain data so
// that the table has no instruction set in it.
struct alignas(16) TWeightLanes {
  std::int32_t lane[4];
};

// One slice of the weights of the columns c..c+3 of a quad (see below),
// 8 bytes that the step widens in a register: kept small, the weights of a
// row stay in the cache beside the rows.
struct alignas(8) TQuadWeights {
  std::int16_t weight[4];
};

// Each list becomes a fixed number of contributor pairs. Sorted by source
// index, neighbours k and k + 1 share a pair; any other contributor pairs
// with itself at weight 0 (second == first). So second is always first + 1
// or weighs nothing, which lets the horizontal SSE2 step read both columns
// of a pair with one load. Lists are padded with pairs of weight 0 at index
// 0, and the positions up to a multiple of 4 the same way; weight 0 adds
// nothing, with or without an alpha mask. The pairing changes the order of
// the sums, not their value: 32-bit integer addition is exact here.
struct TPreparedTable {
  std::int32_t sourceLength = 0;
  std::int32_t targetLength = 0;
  std::int32_t paddedLength = 0;  // targetLength rounded up to a multiple of 4
  int pairs = 1;                  // pairs per position, padding included
  // Weights in TWeightLanes and TQuadWeights are int16: 1 slice when every
  // |weight| < 32768, otherwise 2 halves that sum to the weight, applied one
  // after the other.
  int slices = 1;

  std::vector<std::int32_t> pairCount;  // [position]: pairs that hold contributors
  std::vector<std::int32_t> first;      // [position][pair]: source index
  std::vector<std::int32_t> second;     // [position][pair]: first + 1, or first at weight 0
  std::vector<std::int32_t> weightFirst, weightSecond;  // [position][pair]: 16.16
  // [position][pair][slice]: the two weights' slice as int16 halves of each
  // lane, the first's in the low half.
  std::vector<TWeightLanes> lanes;

  // The lists again as quads, for a step that takes 8 lanes at a time (the
  // horizontal AVX2 step): a quad is the four columns c..c+3 with a weight
  // each (0 where the list has no contributor there), which one register
  // multiplies at once, where SSE2 takes a pair. A list whose columns are
  // one run becomes (count + 3) / 4 quads; columns that mirrored edges name
  // twice go to quads of their own, as no quad holds a column twice (adding
  // the two weights could leave the int16 range of the slices). Positions
  // go in groups of 8, each group starting at a multiple of 8; every
  // position of group g has groupQuads[g] quads, the ones it lacks (and the
  // positions past targetLength) weigh 0 at column 0.
  std::vector<std::int32_t> groupQuads;  // [group]
  std::vector<std::size_t> groupStart;   // [group]: its first quad
  std::int32_t fewestQuads = 0;          // the smallest groupQuads
  std::vector<std::int32_t> quadColumn;  // [quad]: c
  std::vector<TQuadWeights> quadWeights;  // [quad][slice]

  // For making the positions in order from source positions that arrive in
  // order (the vertical step of a stream), per target position: how many
  // source positions must have arrived before it and every position before
  // it can be made (the highest index their lists read, plus one: never
  // decreasing), and the lowest source index that it or any later position
  // reads (never decreasing either, whatever order mirrored edges put the
  // lists' own bounds in).
  std::vector<std::int32_t> needed;
  std::vector<std::int32_t> lowestAhead;
  // Most source positions that must be held at once when the positions are
  // made in order as soon as their sources have arrived: the largest
  // needed - lowestAhead.
  std::int32_t window = 1;
};

// The prepared form of a table of sourceLength source positions. Throws
// std::bad_alloc.
TPreparedTable PrepareTable(const TContributorTable& table, std::int32_t sourceLength);

// The prepared form of GetContributorTable(sourceLength, targetLength), kept
// in the same cache entry as the table and with the same lifetime rules.
std::shared_ptr<const TPreparedTable> GetPreparedTable(std::int32_t sourceLength,
                                                       std::int32_t targetLength);

}  // namespace quorvel

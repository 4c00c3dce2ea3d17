#pragma once
// Per-axis weight tables of the Mitchell-Netravali filter (B = C = 1/3,
// radius 2): for every target position, the source positions that
// contribute to it and their weights in 16.16 fixed point (65536 is 1.0).

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel {

struct TContributor {
  std::int32_t SourceIndex = 0;  // always inside 0..source length-1
  std::int32_t Weight = 0;       // 16.16 fixed point, may be negative
};

struct TContributorList {
  // Number of contributors minus one; -1 for an empty list.
  std::int32_t LastIndex = -1;
  // The room of the list: (4 * source div target) + 1 entries when
  // shrinking, 5 otherwise. Entries 0..LastIndex are the contributors in
  // ascending order of their position before mirroring; the rest are unused.
  std::vector<TContributor> Items;
};

// One list per target position.
using TContributorTable = std::vector<TContributorList>;

// How many (source length, target length) pairs the table cache keeps: the
// pairs used most recently. A run of equally sized pictures needs two.
inline constexpr int kContributorCacheEntries = 32;

// The table for resampling sourceLength pixels to targetLength pixels (both
// at least 1). Positions map without a half-pixel offset (position 0 of both
// is aligned) and are mirrored back into the source at both edges. Weights
// are not normalised: a halving sums to 65535.
//
// Tables are kept in a process-wide cache of the kContributorCacheEntries
// pairs used last; asking for a cached pair again returns the same table.
// The returned pointer keeps its table alive (read-only) after the cache has
// let it go, so hold it for as long as the table is read. A table missing
// from the cache is built on the calling thread without blocking callers
// that want other pairs; callers wanting the same pair wait for that one
// build. Safe to call from several threads. Throws EInvalidGraphicOperation
// for a length below 1 and std::bad_alloc when memory runs out (nothing is
// cached then).
std::shared_ptr<const TContributorTable> GetContributorTable(std::int32_t sourceLength,
                                                             std::int32_t targetLength);

}  // namespace quorvel

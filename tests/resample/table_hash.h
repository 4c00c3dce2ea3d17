#pragma once
// A fingerprint of a weight table that is the same on every platform: FNV-1a
// (64 bits) over each list's room, last index, source indices and weights,
// every number as 4 little-endian bytes.

#include <cstdint>

#include "resample/contributors.h"

namespace quorvel {

inline std::uint64_t TableHash(const TContributorTable& table) {
  std::uint64_t hash = 14695981039346656037u;
  const auto add = [&hash](std::int64_t number) {
    const auto bits = static_cast<std::uint32_t>(number);
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (bits >> shift) & 0xff;
      hash *= 1099511628211u;
    }
  };
  for (const TContributorList& list : table) {
    add(static_cast<std::int64_t>(list.Items.size()));
    add(list.LastIndex);
    for (std::int32_t k = 0; k <= list.LastIndex; ++k) {
      add(list.Items[static_cast<std::size_t>(k)].SourceIndex);
      add(list.Items[static_cast<std::size_t>(k)].Weight);
    }
  }
  return hash;
}

}  // namespace quorvel

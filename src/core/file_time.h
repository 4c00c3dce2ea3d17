#pragma once
// A point in time as file systems keep it for a file's last modification.

#include <cstdint>

namespace quorvel {

// Seconds since 1970-01-01 00:00 UTC (negative before) and the nanoseconds
// within that second (0 to 999,999,999). File systems keep less on some
// platforms (Windows: 100 ns); what they keep is what round-trips.
struct TFileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

}  // namespace quorvel

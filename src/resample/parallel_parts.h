#pragma once
// Splitting a pass's rows across threads. Internal to the module.

#include <cstdint>
#include <functional>
#include <utility>

namespace quorvel {

// Runs work(part) for part 0..parts-1, on parts-1 new threads and the
// caller's. When a thread cannot be started its part runs on the caller's
// thread instead, so the work is always done. When parts throw, the first
// exception caught is rethrown once every part has ended.
void RunParts(int parts, const std::function<void(int)>& work);

// The range [begin, end) of `count` items that part `part` of `parts` owns.
inline std::pair<std::int64_t, std::int64_t> PartRange(std::int64_t count, int part, int parts) {
  return {count * part / parts, count * (part + 1) / parts};
}

}  // namespace quorvel

// Which row code runs: chosen once per process from what the build has and
// what the processor runs, so one program serves processors with and
// without AVX2.

#include "resample/row_code.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

std::vector<TInstructionSet> FindInstructionSets() {
  std::vector<TInstructionSet> sets{TInstructionSet::kPortable};
#if defined(__SSE2__) && !defined(QUORVEL_PORTABLE_PASSES)
  sets.push_back(TInstructionSet::kSse2);
#endif
#if defined(QUORVEL_AVX2_PASSES)
  // Also checks that the system saves the 256-bit registers (XGETBV).
  if (__builtin_cpu_supports("avx2")) sets.push_back(TInstructionSet::kAvx2);
#endif
  return sets;
}

// -1 while MakeRowCode chooses, else the forced TInstructionSet.
std::atomic<int> forcedSet{-1};

}  // namespace

const char* NameOf(TInstructionSet set) {
  switch (set) {
    case TInstructionSet::kPortable: return "Portable";
    case TInstructionSet::kSse2: return "Sse2";
    case TInstructionSet::kAvx2: return "Avx2";
  }
  return "?";
}

const std::vector<TInstructionSet>& RowCodeInstructionSets() {
  static const std::vector<TInstructionSet> sets = FindInstructionSets();
  return sets;
}

TInstructionSet RowCodeInstructionSet() {
  const int forced = forcedSet.load(std::memory_order_relaxed);
  return forced >= 0 ? static_cast<TInstructionSet>(forced) : RowCodeInstructionSets().back();
}

void ForceRowCodeInstructionSet(std::optional<TInstructionSet> set) {
  if (set) {
    const auto& sets = RowCodeInstructionSets();
    if (std::find(sets.begin(), sets.end(), *set) == sets.end()) {
      throw std::invalid_argument(std::string("Row code: ") + NameOf(*set) + " cannot run here");
    }
  }
  forcedSet.store(set ? static_cast<int>(*set) : -1, std::memory_order_relaxed);
}

std::unique_ptr<RowCode> MakeRowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                     std::shared_ptr<const TPreparedTable> vertical, TChannelMax max) {
  switch (RowCodeInstructionSet()) {
#if defined(QUORVEL_AVX2_PASSES)
    case TInstructionSet::kAvx2: return MakeAvx2RowCode(std::move(horizontal), std::move(vertical), max);
#endif
#if defined(__SSE2__) && !defined(QUORVEL_PORTABLE_PASSES)
    case TInstructionSet::kSse2: return MakeSse2RowCode(std::move(horizontal), std::move(vertical), max);
#endif
    default: return MakePortableRowCode(std::move(horizontal), std::move(vertical), max);
  }
}

}  // namespace quorvel

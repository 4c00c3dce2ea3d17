#pragma once
// The row code of the Mitchell passes without an alpha mask: the horizontal
// step (source rows to intermediate rows) and the vertical step
// (intermediate rows to target rows) for one pair of tables, in one
// instruction set. passes_avx2.cpp, passes_sse2.cpp and passes_portable.cpp
// are the three twins; all give the same bytes. Rows here are three channel
// bytes per pixel (blue, green, red), whatever the picture's pixel format:
// the pass around the code converts. Internal to the module.
//
// An intermediate row holds, for every target column, the clamped and
// truncated channel values of the horizontal step: exactly the entries of
// the column buffer of the column-by-column definition
// (tests/support/mitchell_reference.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "resample/prepared_table.h"

namespace quorvel {

// Largest channel values: 255 each for the byte formats, the field maxima
// (31, 31 or 63, 31) for the word formats. Intermediate and target values
// are clamped to them.
struct TChannelMax {
  std::uint8_t value[3] = {255, 255, 255};
  bool FullBytes() const { return value[0] == 255 && value[1] == 255 && value[2] == 255; }
};

class RowCode {
 public:
  virtual ~RowCode() = default;

  // Bytes of a source row in the form HorizontalRows reads.
  virtual std::size_t PreparedRowBytes() const = 0;
  // Bytes every intermediate row must have room for: HorizontalRows may
  // write past the pixels up to there and VerticalRow may read up to there.
  virtual std::size_t IntermediateRowBytes() const = 0;

  // Turns a source row (source width x 3 channel bytes) into the form
  // HorizontalRows reads. `ahead`, a source row to be prepared soon, may be
  // fetched into the cache meanwhile; it may be null.
  virtual void PrepareSourceRow(const std::uint8_t* channels, const std::uint8_t* ahead,
                                std::uint8_t* prepared) const = 0;

  // Horizontal step: intermediate row outA from prepared source row
  // preparedA and, unless preparedB is null, outB from preparedB (two rows
  // at a time share the loading of the weights).
  virtual void HorizontalRows(const std::uint8_t* preparedA, const std::uint8_t* preparedB, std::uint8_t* outA,
                              std::uint8_t* outB) const = 0;

  // Vertical step: target row `position` (target width x 3 channel bytes;
  // nothing is written past them) from rows[2p] and rows[2p + 1], the
  // intermediate rows of source positions first and second of pair p of the
  // vertical table's list, for p below its pairCount.
  virtual void VerticalRow(std::int32_t position, const std::uint8_t* const* rows, std::uint8_t* out) const = 0;
};

// The instruction sets row code exists in, slowest first.
enum class TInstructionSet { kPortable, kSse2, kAvx2 };
const char* NameOf(TInstructionSet set);

// The row code for the horizontal and the vertical table, in the fastest
// instruction set this build has and this processor runs (the last of
// RowCodeInstructionSets()): AVX2 where the processor has it, else SSE2 on
// x86, the portable code elsewhere and when built with
// QUORVEL_PORTABLE_PASSES. The code keeps the tables alive.
std::unique_ptr<RowCode> MakeRowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                     std::shared_ptr<const TPreparedTable> vertical, TChannelMax max);

// The sets MakeRowCode can use here, slowest first; the portable code is
// always among them.
const std::vector<TInstructionSet>& RowCodeInstructionSets();
// The set MakeRowCode uses.
TInstructionSet RowCodeInstructionSet();
// Makes MakeRowCode use `set` (one of RowCodeInstructionSets()), or its own
// choice again for nullopt, for tests and benchmarks that hold the twins to
// each other. Row code made before keeps its set. Throws
// std::invalid_argument for a set that cannot run here.
void ForceRowCodeInstructionSet(std::optional<TInstructionSet> set);

// ForceRowCodeInstructionSet for the lifetime of the object.
class TForcedInstructionSet {
 public:
  explicit TForcedInstructionSet(TInstructionSet set) { ForceRowCodeInstructionSet(set); }
  ~TForcedInstructionSet() { ForceRowCodeInstructionSet(std::nullopt); }
  TForcedInstructionSet(const TForcedInstructionSet&) = delete;
  TForcedInstructionSet& operator=(const TForcedInstructionSet&) = delete;
};

std::unique_ptr<RowCode> MakePortableRowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                             std::shared_ptr<const TPreparedTable> vertical, TChannelMax max);
#if defined(__SSE2__)
std::unique_ptr<RowCode> MakeSse2RowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                         std::shared_ptr<const TPreparedTable> vertical, TChannelMax max);
#endif
// Defined where the build has the AVX2 twin (QUORVEL_AVX2_PASSES); to be
// called only where the processor has AVX2.
std::unique_ptr<RowCode> MakeAvx2RowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                         std::shared_ptr<const TPreparedTable> vertical, TChannelMax max);

}  // namespace quorvel

#pragma once
// The Mitchell resize of rows that arrive top to bottom: the one engine
// behind both the whole-raster passes (one per thread, each over its own
// target rows) and TMitchellStream. Internal to the module.
//
// Every source row that arrives goes through the horizontal step at once
// (two at a time where it can: the row code loads the weights once for
// both) into a ring of intermediate rows; a target row is made by the
// vertical step as soon as the rows of its list are in. The ring holds the
// vertical table's window plus kAheadRows, so that source rows can be taken
// a little ahead of the target rows and paired. Rows are never made twice
// and never read after the ring has reused their slot: a push that would
// overwrite a row a later target row still reads is refused, and every row
// a target row reads is checked to be the one in its slot.

#include <cstdint>

#include "resample/prepared_table.h"
#include "resample/row_code.h"
#include "resample/row_scratch.h"

namespace quorvel {

class RowStream {
 public:
  static constexpr std::int32_t kAheadRows = 2;

  // Target rows [beginRow, endRow) of the vertical table, made with the row
  // code, in memory (ring, prepared rows) of the scratch part. code, vertical
  // and memory must outlive the stream. Throws std::bad_alloc.
  RowStream(const RowCode& code, const TPreparedTable& vertical, std::int32_t beginRow, std::int32_t endRow,
            ScratchPart& memory);

  // The next source row Push takes, and the next target row Pull gives.
  std::int32_t NextSourceRow() const { return nextSource_; }
  std::int32_t NextTargetRow() const { return nextTarget_; }
  // Source rows 0..SourceRowsNeeded()-1 must be in before the next target
  // row can be made.
  std::int32_t SourceRowsNeeded() const;
  // How many source rows may be pushed before the next target row is
  // pulled: pushing one more could overwrite a row still to be read. Never
  // 0 while a target row is outstanding and not ready.
  std::int32_t SourceRowsWanted() const;
  bool TargetRowReady() const { return !Done() && nextSource_ >= SourceRowsNeeded(); }
  bool Done() const { return nextTarget_ == endRow_; }

  // Takes source row NextSourceRow() as channel bytes (source width x 3).
  // `ahead`, a row to be pushed soon, may be fetched into the cache
  // meanwhile (may be null). Rows after the last one the stream reads are
  // counted and otherwise ignored. Throws std::logic_error when
  // SourceRowsWanted() is 0 and the row would be read.
  void Push(const std::uint8_t* channels, const std::uint8_t* ahead);
  // Writes target row NextTargetRow() as channel bytes (target width x 3)
  // to out. Throws std::logic_error when no target row is ready.
  void Pull(std::uint8_t* out);

 private:
  std::uint8_t* RingRow(std::int32_t y) const;
  std::uint8_t* PreparedRow(int which) const;
  const std::uint8_t* ReadRow(std::int32_t y) const;

  const RowCode& code_;
  const TPreparedTable& vertical_;
  ScratchPart& memory_;
  const std::int32_t endRow_;
  std::int32_t firstSource_ = 0;
  std::int32_t lastSource_ = 0;  // one past the last source row any target row reads
  std::int32_t ringRows_ = 1;
  std::size_t ringStride_ = 0;
  std::size_t preparedBytes_ = 0;
  std::int32_t nextSource_ = 0;
  std::int32_t nextTarget_ = 0;
  // The last row pushed waits in prepared row 0 for a partner, until a
  // target row needs it alone.
  bool pending_ = false;
};

}  // namespace quorvel

/*
 * Turns source rows into target rows in two steps that meet in a ring of intermediate rows. Push
 * prepares a row, runs the horizontal step once two are waiting and tags the slots it fills; Pull
 * finds its rows by those tags and runs the vertical step. Each Pull can raise the lowest row
 * still to be read, which lets further rows in, so a caller alternates the two, guided by
 * SourceRowsWanted() and TargetRowReady().
 */
#include "resample/row_stream.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quorvel {

RowStream::RowStream(const RowCode& code, const TPreparedTable& vertical, std::int32_t beginRow,
                     std::int32_t endRow, ScratchPart& memory)
    : code_(code), vertical_(vertical), memory_(memory), endRow_(endRow), nextTarget_(beginRow) {
  // A stream over a later band starts at the first source row that band reads, so its caller
  // pushes from NextSourceRow(), not from 0.
  firstSource_ = vertical_.lowestAhead[static_cast<std::size_t>(beginRow)];
  // needed never decreases, so the last target row's entry covers the whole range; endRow must be
  // at least 1.
  lastSource_ = vertical_.needed[static_cast<std::size_t>(endRow) - 1];
  nextSource_ = firstSource_;
  ringRows_ = std::min(vertical_.window + kAheadRows, vertical_.sourceLength);
  ringStride_ = code_.IntermediateRowBytes();
  preparedBytes_ = code_.PreparedRowBytes();
  memory_.prepared.Get(2 * preparedBytes_);
  memory_.ring.Get(ringStride_ * static_cast<std::size_t>(ringRows_));
  // Clears the tags of an earlier stream in the same memory, whose row numbers could otherwise
  // pass ReadRow's check over stale pixels.
  memory_.ringRow.assign(static_cast<std::size_t>(ringRows_), -1);
  memory_.rows.resize(2 * static_cast<std::size_t>(vertical_.pairs));
}

std::int32_t RowStream::SourceRowsNeeded() const {
  return Done() ? lastSource_ : vertical_.needed[static_cast<std::size_t>(nextTarget_)];
}

std::int32_t RowStream::SourceRowsWanted() const {
  if (Done()) return 0;
  // Rows from lowestAhead on are still to be read; a ring of ringRows_
  // slots holds them up to row lowestAhead + ringRows_ - 1.
  const std::int32_t limit =
      std::min(vertical_.lowestAhead[static_cast<std::size_t>(nextTarget_)] + ringRows_, lastSource_);
  // With lowestAhead 10, 8 slots, lastSource_ 40 and nextSource_ 15, the limit is 18 and 3 rows
  // fit.
  return std::max(limit - nextSource_, 0);
}

// Any ringRows_ consecutive rows fall into different slots: in a ring of 6, row 17 takes slot 5
// and row 18 slot 0.
std::uint8_t* RowStream::RingRow(std::int32_t y) const {
  return memory_.ring.Data() + static_cast<std::size_t>(y % ringRows_) * ringStride_;
}

std::uint8_t* RowStream::PreparedRow(int which) const {
  return memory_.prepared.Data() + static_cast<std::size_t>(which) * preparedBytes_;
}

void RowStream::Push(const std::uint8_t* channels, const std::uint8_t* ahead) {
  const std::int32_t y = nextSource_;
  if (y >= lastSource_) {
    ++nextSource_;
    return;
  }
  if (SourceRowsWanted() == 0) {
    throw std::logic_error("Mitchell stream: source row " + std::to_string(y) + " pushed before target row " +
                           std::to_string(nextTarget_) + " was taken");
  }
  code_.PrepareSourceRow(channels, ahead, PreparedRow(pending_ ? 1 : 0));
  if (pending_) {
    code_.HorizontalRows(PreparedRow(0), PreparedRow(1), RingRow(y - 1), RingRow(y));
    memory_.ringRow[static_cast<std::size_t>((y - 1) % ringRows_)] = y - 1;
    memory_.ringRow[static_cast<std::size_t>(y % ringRows_)] = y;
  }
  pending_ = !pending_;
  ++nextSource_;
}

const std::uint8_t* RowStream::ReadRow(std::int32_t y) const {
  if (memory_.ringRow[static_cast<std::size_t>(y % ringRows_)] != y) {
    throw std::logic_error("Mitchell stream: intermediate row " + std::to_string(y) + " of target row " +
                           std::to_string(nextTarget_) + " is not in the ring");
  }
  return RingRow(y);
}

void RowStream::Pull(std::uint8_t* out) {
  if (!TargetRowReady()) {
    throw std::logic_error("Mitchell stream: target row " + std::to_string(nextTarget_) + " needs source rows up to " +
                           std::to_string(SourceRowsNeeded() - 1) + ", " + std::to_string(nextSource_) +
                           " are in");
  }
  const std::int32_t j = nextTarget_;
  if (pending_ && nextSource_ - 1 < SourceRowsNeeded()) {
    const std::int32_t y = nextSource_ - 1;
    code_.HorizontalRows(PreparedRow(0), nullptr, RingRow(y), nullptr);
    memory_.ringRow[static_cast<std::size_t>(y % ringRows_)] = y;
    pending_ = false;
  }
  const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(vertical_.pairs);
  const std::int32_t pairs = vertical_.pairCount[static_cast<std::size_t>(j)];
  // Stops at pairCount, not at pairs: the padding pairs name row 0, which may have left the ring
  // long ago and would fail ReadRow's check.
  for (std::int32_t p = 0; p < pairs; ++p) {
    memory_.rows[2 * static_cast<std::size_t>(p)] = ReadRow(vertical_.first[at + static_cast<std::size_t>(p)]);
    memory_.rows[2 * static_cast<std::size_t>(p) + 1] = ReadRow(vertical_.second[at + static_cast<std::size_t>(p)]);
  }
  code_.VerticalRow(j, memory_.rows.data(), out);
  ++nextTarget_;
}

}  // namespace quorvel

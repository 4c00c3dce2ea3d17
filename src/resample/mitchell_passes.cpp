// The Mitchell passes, row by row. The result must equal the column-by-column
// definition (reference::MitchellPass*) bit for bit; only the order of the
// work differs:
//
// 1. Horizontal step: every source row becomes an intermediate row (target
//    width x 3 channels, one byte each) of clamped, format-truncated values:
//    exactly the values the column buffer of the definition holds.
// 2. Vertical step: every target row is a weighted sum of a few intermediate
//    rows, lane by lane.
//
// Without a mask, intermediate rows are made from their source rows when a
// target row first needs them and kept in a small ring, so the intermediate
// never leaves the cache and no picture-sized buffer is taken; the row code
// (row_code.h) does the arithmetic. With a mask, masked_pass.cpp does it all.
// Target rows are split across threads; every output byte is computed by
// exactly one thread from the same inputs, so the thread count cannot change
// it.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "resample/masked_pass.h"
#include "resample/parallel_parts.h"
#include "resample/passes_internal.h"
#include "resample/pixel_io.h"
#include "resample/row_code.h"
#include "resample/row_scratch.h"

namespace quorvel {
namespace {

template <class Io>
TChannelMax ChannelMaxOf() {
  TChannelMax max;
  for (int c = 0; c < kChannels; ++c) max.value[c] = static_cast<std::uint8_t>(Io::kMax[c]);
  return max;
}

template <class Io>
class RowPass {
 public:
  // 24-bit rows are channel rows as they are; other formats are converted
  // row by row on the way in and out.
  static constexpr bool kChannelRows = Io::kBytes == kChannels && Io::kMax[0] == 255 &&
                                       Io::kMax[1] == 255 && Io::kMax[2] == 255;

  RowPass(const Bitmap& source, Bitmap& target)
      : srcWidth_(source.Width()),
        srcHeight_(source.Height()),
        dstWidth_(target.Width()),
        dstHeight_(target.Height()),
        vertical_(GetPreparedTable(srcHeight_, dstHeight_)),
        code_(MakeRowCode(GetPreparedTable(srcWidth_, dstWidth_), vertical_, ChannelMaxOf<Io>())),
        source_(ReadRows(source)),
        target_(WriteRows(target)),
        // The rows of one list fall into distinct slots, and so does the row
        // after them, which is made together with the last one.
        ringRows_(vertical_->span + 1),
        ringStride_(code_->IntermediateRowBytes()) {}

  void Run(int threadCount, TResampleScratch& scratch) {
    const int parts = std::clamp(threadCount, 1, dstHeight_);
    // All memory is taken before any thread starts, so a thread never fails.
    std::vector<ScratchPart*> memory;
    for (int part = 0; part < parts; ++part) {
      ScratchPart& s = scratch.Internal().Part(static_cast<std::size_t>(part));
      s.prepared.Get(2 * code_->PreparedRowBytes());
      if constexpr (!kChannelRows) {
        s.channels.Get(2 * SourceBytes());
        s.target.Get(TargetBytes());
      }
      s.ring.Get(ringStride_ * static_cast<std::size_t>(ringRows_));
      s.ringRow.assign(static_cast<std::size_t>(ringRows_), -1);
      s.rows.resize(2 * static_cast<std::size_t>(vertical_->pairs));
      memory.push_back(&s);
    }
    RunParts(parts, [&](int part) {
      const auto [begin, end] = PartRange(dstHeight_, part, parts);
      ScratchPart& s = *memory[static_cast<std::size_t>(part)];
      for (std::int64_t j = begin; j < end; ++j) TargetRow(static_cast<std::int32_t>(j), s);
    });
  }

 private:
  std::size_t SourceBytes() const { return static_cast<std::size_t>(srcWidth_) * kChannels; }
  std::size_t TargetBytes() const { return static_cast<std::size_t>(dstWidth_) * kChannels; }

  std::size_t Slot(std::int32_t y) const { return static_cast<std::size_t>(y % ringRows_); }
  std::uint8_t* RingRow(std::int32_t y, ScratchPart& s) const { return s.ring.Data() + Slot(y) * ringStride_; }

  // Source row y in the row code's form, in prepared row `which` (0 or 1).
  const std::uint8_t* PreparedRow(std::int32_t y, int which, ScratchPart& s) const {
    const std::uint8_t* channels = source_.Row(y);
    const std::uint8_t* ahead = nullptr;
    if constexpr (kChannelRows) {
      ahead = source_.Row(std::min(y + 2, srcHeight_ - 1));
    } else {
      std::uint8_t* converted = s.channels.Data() + static_cast<std::size_t>(which) * SourceBytes();
      for (std::int32_t k = 0; k < srcWidth_; ++k) {
        std::int32_t values[kChannels];
        Io::Read(channels + static_cast<std::ptrdiff_t>(k) * Io::kBytes, values);
        for (int c = 0; c < kChannels; ++c) converted[k * kChannels + c] = static_cast<std::uint8_t>(values[c]);
      }
      channels = converted;
    }
    std::uint8_t* prepared = s.prepared.Data() + static_cast<std::size_t>(which) * code_->PreparedRowBytes();
    code_->PrepareSourceRow(channels, ahead, prepared);
    return prepared;
  }

  // Intermediate row y, made together with row y + 1 when that is missing
  // too.
  const std::uint8_t* IntermediateRow(std::int32_t y, ScratchPart& s) const {
    std::uint8_t* row = RingRow(y, s);
    if (s.ringRow[Slot(y)] == y) return row;
    const std::int32_t next = std::min(y + 1, srcHeight_ - 1);
    const bool both = next != y && s.ringRow[Slot(next)] != next;
    const std::uint8_t* prepared = PreparedRow(y, 0, s);
    code_->HorizontalRows(prepared, both ? PreparedRow(next, 1, s) : nullptr, row,
                          both ? RingRow(next, s) : nullptr);
    s.ringRow[Slot(y)] = y;
    if (both) s.ringRow[Slot(next)] = next;
    return row;
  }

  void TargetRow(std::int32_t j, ScratchPart& s) const {
    const TPreparedTable& table = *vertical_;
    const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(table.pairs);
    const std::int32_t pairs = table.pairCount[static_cast<std::size_t>(j)];
    for (std::int32_t p = 0; p < pairs; ++p) {
      s.rows[2 * static_cast<std::size_t>(p)] = IntermediateRow(table.first[at + static_cast<std::size_t>(p)], s);
      s.rows[2 * static_cast<std::size_t>(p) + 1] = IntermediateRow(table.second[at + static_cast<std::size_t>(p)], s);
    }
    std::uint8_t* row = target_.Row(j);
    if constexpr (kChannelRows) {
      code_->VerticalRow(j, s.rows.data(), row);
    } else {
      std::uint8_t* channels = s.target.Data();
      code_->VerticalRow(j, s.rows.data(), channels);
      for (std::int32_t x = 0; x < dstWidth_; ++x) {
        const std::uint8_t* c = channels + x * kChannels;
        const std::int32_t values[kChannels] = {c[0], c[1], c[2]};
        Io::Write(row + static_cast<std::ptrdiff_t>(x) * Io::kBytes, values);
      }
    }
  }

  const std::int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  const std::shared_ptr<const TPreparedTable> vertical_;
  const std::unique_ptr<RowCode> code_;
  const RowsOf<const std::uint8_t> source_;
  const RowsOf<std::uint8_t> target_;
  const std::int32_t ringRows_;    // rows of the ring
  const std::size_t ringStride_;   // bytes per intermediate row in the ring, padding included
};

template <class Io>
void RunMitchell(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                 int threadCount, TResampleScratch* scratch) {
  if (alphaMask != nullptr && alphaTarget != nullptr) {
    MaskedMitchellPass<Io>(source, target, *alphaMask, *alphaTarget, threadCount);
    return;
  }
  if (scratch != nullptr) {
    RowPass<Io>(source, target).Run(threadCount, *scratch);
  } else {
    TResampleScratch own;
    RowPass<Io>(source, target).Run(threadCount, own);
  }
}

}  // namespace

void MitchellPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch& scratch) {
  RunMitchell<Io15>(source, target, alphaMask, alphaTarget, threadCount, &scratch);
}
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch& scratch) {
  RunMitchell<Io16>(source, target, alphaMask, alphaTarget, threadCount, &scratch);
}
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch& scratch) {
  RunMitchell<Io24>(source, target, alphaMask, alphaTarget, threadCount, &scratch);
}
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch& scratch) {
  RunMitchell<Io32>(source, target, alphaMask, alphaTarget, threadCount, &scratch);
}

void MitchellPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount) {
  RunMitchell<Io15>(source, target, alphaMask, alphaTarget, threadCount, nullptr);
}
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount) {
  RunMitchell<Io16>(source, target, alphaMask, alphaTarget, threadCount, nullptr);
}
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount) {
  RunMitchell<Io24>(source, target, alphaMask, alphaTarget, threadCount, nullptr);
}
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount) {
  RunMitchell<Io32>(source, target, alphaMask, alphaTarget, threadCount, nullptr);
}

}  // namespace quorvel

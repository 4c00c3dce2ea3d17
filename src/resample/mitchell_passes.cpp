// The Mitchell passes, row by row. The result must equal the column-by-column
// definition (tests/support/mitchell_reference.h) bit for bit; only the order
// of the work differs:
//
// 1. Horizontal step: every source row becomes an intermediate row (target
//    width x 3 channels, one byte each) of clamped, format-truncated values:
//    exactly the values the column buffer of the definition holds.
// 2. Vertical step: every target row is a weighted sum of a few intermediate
//    rows, lane by lane.
//
// Without a mask, the source rows are streamed through a RowStream
// (row_stream.h), the engine TMitchellStream uses too: intermediate rows are
// made as their source rows arrive and kept in a small ring, so the
// intermediate never leaves the cache and no picture-sized buffer is taken;
// the row code (row_code.h) does the arithmetic. With a mask,
// masked_pass.cpp does it all. Target rows are split across threads, each
// with a stream of its own over the source rows its target rows read; every
// output byte is computed by exactly one thread from the same inputs, so the
// thread count cannot change it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "resample/masked_pass.h"
#include "resample/parallel_parts.h"
#include "resample/passes_internal.h"
#include "resample/pixel_io.h"
#include "resample/row_code.h"
#include "resample/row_scratch.h"
#include "resample/row_stream.h"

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
        target_(WriteRows(target)) {}

  void Run(int threadCount, TResampleScratch& scratch) {
    const int parts = std::clamp(threadCount, 1, dstHeight_);
    // All memory is taken before any thread starts, so a thread never fails.
    std::vector<std::unique_ptr<RowStream>> streams;
    std::vector<ScratchPart*> memory;
    for (int part = 0; part < parts; ++part) {
      ScratchPart& s = scratch.Internal().Part(static_cast<std::size_t>(part));
      if constexpr (!kChannelRows) {
        s.channels.Get(SourceBytes());
        s.target.Get(TargetBytes());
      }
      const auto [begin, end] = PartRange(dstHeight_, part, parts);
      streams.push_back(std::make_unique<RowStream>(*code_, *vertical_, static_cast<std::int32_t>(begin),
                                                    static_cast<std::int32_t>(end), s));
      memory.push_back(&s);
    }
    RunParts(parts, [&](int part) {
      Stream(*streams[static_cast<std::size_t>(part)], *memory[static_cast<std::size_t>(part)]);
    });
  }

 private:
  std::size_t SourceBytes() const { return static_cast<std::size_t>(srcWidth_) * kChannels; }
  std::size_t TargetBytes() const { return static_cast<std::size_t>(dstWidth_) * kChannels; }

  // Source rows in, as many as the stream takes ahead, target rows out.
  void Stream(RowStream& stream, ScratchPart& s) const {
    while (!stream.Done()) {
      if (stream.SourceRowsWanted() > 0) {
        const std::int32_t y = stream.NextSourceRow();
        if constexpr (kChannelRows) {
          stream.Push(source_.Row(y), source_.Row(std::min(y + 2, srcHeight_ - 1)));
        } else {
          const std::uint8_t* row = source_.Row(y);
          std::uint8_t* converted = s.channels.Data();
          for (std::int32_t k = 0; k < srcWidth_; ++k) {
            std::int32_t values[kChannels];
            Io::Read(row + static_cast<std::ptrdiff_t>(k) * Io::kBytes, values);
            for (int c = 0; c < kChannels; ++c) converted[k * kChannels + c] = static_cast<std::uint8_t>(values[c]);
          }
          stream.Push(converted, nullptr);
        }
      } else {
        std::uint8_t* row = target_.Row(stream.NextTargetRow());
        if constexpr (kChannelRows) {
          stream.Pull(row);
        } else {
          std::uint8_t* channels = s.target.Data();
          stream.Pull(channels);
          for (std::int32_t x = 0; x < dstWidth_; ++x) {
            const std::uint8_t* c = channels + x * kChannels;
            const std::int32_t values[kChannels] = {c[0], c[1], c[2]};
            Io::Write(row + static_cast<std::ptrdiff_t>(x) * Io::kBytes, values);
          }
        }
      }
    }
  }

  const std::int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  const std::shared_ptr<const TPreparedTable> vertical_;
  const std::unique_ptr<RowCode> code_;
  const RowsOf<const std::uint8_t> source_;
  const RowsOf<std::uint8_t> target_;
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
                    int threadCount, TResampleScratch* scratch) {
  RunMitchell<Io15>(source, target, alphaMask, alphaTarget, threadCount, scratch);
}
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch* scratch) {
  RunMitchell<Io16>(source, target, alphaMask, alphaTarget, threadCount, scratch);
}
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch* scratch) {
  RunMitchell<Io24>(source, target, alphaMask, alphaTarget, threadCount, scratch);
}
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                    int threadCount, TResampleScratch* scratch) {
  RunMitchell<Io32>(source, target, alphaMask, alphaTarget, threadCount, scratch);
}

}  // namespace quorvel

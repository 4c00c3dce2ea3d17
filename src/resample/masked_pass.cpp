// The Mitchell passes with an alpha mask, in plain C++: the program itself
// never resizes with a mask, so this is written for clarity over speed, and
// is held bit for bit to the tests' plain passes
// (tests/support/mitchell_reference.h) like the fast passes.
//
// Every weight is adjusted by the opacity of the pixel it names. The source
// is transposed kBlockRows rows at a time into a tile whose rows get a
// fourth lane of value 1, which sums the adjusted weights; the whole
// intermediate raster is kept. Target rows are split across threads; every
// output byte is computed by exactly one thread from the same inputs, so the
// thread count cannot change it.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "resample/parallel_parts.h"
#include "resample/masked_pass.h"
#include "resample/pixel_io.h"
#include "resample/prepared_table.h"

namespace quorvel {
namespace {

constexpr int kBlockRows = 8;       // source rows per tile in the horizontal step
constexpr int kChunkPixels = 256;   // target pixels per vertical accumulation chunk

// Transparency from the sum of alpha-adjusted weights.
inline std::uint8_t Transparency(std::int32_t alphaSum) {
  const std::int32_t opacity = std::min(std::max(alphaSum, 0) >> 8, 255);
  return static_cast<std::uint8_t>(255 - opacity);
}

// A contributor's weight adjusted by the transparency a of the pixel it
// names, as 256 - a; the division truncates toward zero.
inline std::int32_t AdjustWeight(std::int32_t weight, std::int32_t opacity256) {
  return (opacity256 * weight) / 256;
}

template <class Io>
class MaskedPass {
 public:
  static constexpr int kRowLanes = kChannels + 1;
  static constexpr int kTileLanes = kBlockRows * kRowLanes;

  MaskedPass(const Bitmap& source, Bitmap& target, const Bitmap& alphaMask, Bitmap& alphaTarget)
      : srcWidth_(source.Width()),
        srcHeight_(source.Height()),
        dstWidth_(target.Width()),
        dstHeight_(target.Height()),
        horizontal_(GetPreparedTable(srcWidth_, dstWidth_)),
        vertical_(GetPreparedTable(srcHeight_, dstHeight_)),
        source_(ReadRows(source)),
        mask_(ReadRows(alphaMask)),
        target_(WriteRows(target)),
        maskTarget_(WriteRows(alphaTarget)) {
    blocks_ = (srcHeight_ + kBlockRows - 1) / kBlockRows;
    const std::size_t rows = static_cast<std::size_t>(blocks_) * kBlockRows;
    middle_.resize(rows * static_cast<std::size_t>(dstWidth_) * kChannels);
    middleAlpha_.resize(rows * static_cast<std::size_t>(dstWidth_));
    zeroRow_.assign(static_cast<std::size_t>(srcWidth_) * Io::kBytes, 0);
  }

  void Run(int threadCount) {
    const int horizontalParts = std::clamp(threadCount, 1, std::max(blocks_, 1));
    const int verticalParts = std::clamp(threadCount, 1, dstHeight_);
    // All memory is taken before any thread starts, so a thread never fails.
    std::vector<std::vector<std::int32_t>> tiles(static_cast<std::size_t>(horizontalParts));
    std::vector<std::vector<std::int32_t>> opacityTiles(tiles.size());
    for (std::size_t part = 0; part < tiles.size(); ++part) {
      tiles[part].resize(static_cast<std::size_t>(srcWidth_) * kTileLanes);
      opacityTiles[part].resize(tiles[part].size());
    }
    RunParts(horizontalParts, [&](int part) {
      const auto [begin, end] = PartRange(blocks_, part, horizontalParts);
      for (std::int64_t block = begin; block < end; ++block) {
        HorizontalBlock(static_cast<std::int32_t>(block) * kBlockRows, tiles[static_cast<std::size_t>(part)].data(),
                        opacityTiles[static_cast<std::size_t>(part)].data());
      }
    });
    RunParts(verticalParts, [&](int part) {
      const auto [begin, end] = PartRange(dstHeight_, part, verticalParts);
      for (std::int64_t j = begin; j < end; ++j) VerticalRow(static_cast<std::int32_t>(j));
    });
  }

 private:
  // Source rows y0..y0+kBlockRows-1 into the intermediate raster. Rows past
  // the source read zeros with opacity 0 and land in padding rows of the
  // intermediate that nothing reads.
  void HorizontalBlock(std::int32_t y0, std::int32_t* tile, std::int32_t* opacityTile) {
    const std::uint8_t* rows[kBlockRows];
    const std::uint8_t* maskRows[kBlockRows];
    std::int32_t inside[kBlockRows];
    for (int r = 0; r < kBlockRows; ++r) {
      inside[r] = y0 + r < srcHeight_;
      rows[r] = inside[r] ? source_.Row(y0 + r) : zeroRow_.data();
      maskRows[r] = inside[r] ? mask_.Row(y0 + r) : zeroRow_.data();
    }
    for (std::int32_t k = 0; k < srcWidth_; ++k) {
      std::int32_t* lanes = tile + static_cast<std::size_t>(k) * kTileLanes;
      std::int32_t* opacity = opacityTile + static_cast<std::size_t>(k) * kTileLanes;
      for (int r = 0; r < kBlockRows; ++r) {
        Io::Read(rows[r] + k * Io::kBytes, lanes + r * kRowLanes);
        lanes[r * kRowLanes + kChannels] = 1;
        for (int l = 0; l < kRowLanes; ++l) opacity[r * kRowLanes + l] = inside[r] * (256 - maskRows[r][k]);
      }
    }

    const TPreparedTable& table = *horizontal_;
    const auto pairs = static_cast<std::size_t>(table.pairs);
    for (std::int32_t i = 0; i < dstWidth_; ++i) {
      std::int32_t sums[kTileLanes] = {};
      // Every pair of the padded list: padding weighs 0 and adds nothing.
      for (std::size_t p = static_cast<std::size_t>(i) * pairs; p < static_cast<std::size_t>(i + 1) * pairs; ++p) {
        for (const auto& [index, weight] : {std::pair{table.first[p], table.weightFirst[p]},
                                           std::pair{table.second[p], table.weightSecond[p]}}) {
          const std::size_t at = static_cast<std::size_t>(index) * kTileLanes;
          for (int l = 0; l < kTileLanes; ++l) sums[l] += AdjustWeight(weight, opacityTile[at + l]) * tile[at + l];
        }
      }
      for (int r = 0; r < kBlockRows; ++r) {
        const std::size_t y = static_cast<std::size_t>(y0 + r);
        const std::size_t at = y * static_cast<std::size_t>(dstWidth_) + static_cast<std::size_t>(i);
        for (int c = 0; c < kChannels; ++c) {
          middle_[at * kChannels + c] = static_cast<std::uint8_t>(ClampSum(sums[r * kRowLanes + c], Io::kMax[c]));
        }
        middleAlpha_[at] = Transparency(sums[r * kRowLanes + kChannels]);
      }
    }
  }

  // Target row j from the intermediate raster, kChunkPixels at a time so
  // the sums stay in the first-level cache.
  void VerticalRow(std::int32_t j) {
    const TPreparedTable& table = *vertical_;
    const auto pairs = static_cast<std::size_t>(table.pairs);
    std::uint8_t* out = target_.Row(j);
    std::uint8_t* maskOut = maskTarget_.Row(j);
    for (std::int32_t x0 = 0; x0 < dstWidth_; x0 += kChunkPixels) {
      const int pixels = static_cast<int>(std::min<std::int32_t>(kChunkPixels, dstWidth_ - x0));
      std::int32_t sums[kChunkPixels * kChannels] = {};
      std::int32_t alphaSums[kChunkPixels] = {};
      for (std::size_t p = static_cast<std::size_t>(j) * pairs; p < static_cast<std::size_t>(j + 1) * pairs; ++p) {
        for (const auto& [index, weight] : {std::pair{table.first[p], table.weightFirst[p]},
                                           std::pair{table.second[p], table.weightSecond[p]}}) {
          const std::size_t k = static_cast<std::size_t>(index) * static_cast<std::size_t>(dstWidth_) + x0;
          const std::uint8_t* in = &middle_[k * kChannels];
          const std::uint8_t* inAlpha = &middleAlpha_[k];
          for (int x = 0; x < pixels; ++x) {
            const std::int32_t adjusted = AdjustWeight(weight, 256 - inAlpha[x]);
            alphaSums[x] += adjusted;
            for (int c = 0; c < kChannels; ++c) sums[x * kChannels + c] += adjusted * in[x * kChannels + c];
          }
        }
      }
      for (int x = 0; x < pixels; ++x) {
        std::int32_t values[kChannels];
        for (int c = 0; c < kChannels; ++c) values[c] = ClampSum(sums[x * kChannels + c], Io::kMax[c]);
        Io::Write(out + static_cast<std::ptrdiff_t>(x0 + x) * Io::kBytes, values);
        maskOut[x0 + x] = Transparency(alphaSums[x]);
      }
    }
  }

  const std::int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  const std::shared_ptr<const TPreparedTable> horizontal_, vertical_;
  const RowsOf<const std::uint8_t> source_, mask_;
  const RowsOf<std::uint8_t> target_, maskTarget_;
  std::int32_t blocks_ = 0;
  std::vector<std::uint8_t> middle_;       // source height (padded) x target width x channels
  std::vector<std::uint8_t> middleAlpha_;  // source height (padded) x target width
  std::vector<std::uint8_t> zeroRow_;      // stands in for rows past the source
};

}  // namespace

template <class Io>
void MaskedMitchellPass(const Bitmap& source, Bitmap& target, const Bitmap& alphaMask, Bitmap& alphaTarget,
                        int threadCount) {
  MaskedPass<Io>(source, target, alphaMask, alphaTarget).Run(threadCount);
}
template void MaskedMitchellPass<Io15>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);
template void MaskedMitchellPass<Io16>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);
template void MaskedMitchellPass<Io24>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);
template void MaskedMitchellPass<Io32>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);

}  // namespace quorvel

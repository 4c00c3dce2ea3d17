// The AVX2 row code: the bookkeeping around the kernels of passes_avx2.cpp.
// Compiled for every x86-64 processor, like the rest of the program; only
// MakeRowCode's choice lets it run (row_code.cpp).

#if defined(QUORVEL_AVX2_PASSES)

#include "resample/passes_avx2.h"
#include "resample/pixel_io.h"
#include "resample/row_code.h"

namespace quorvel {
namespace {

class Avx2RowCode final : public RowCode {
 public:
  Avx2RowCode(std::shared_ptr<const TPreparedTable> horizontal, std::shared_ptr<const TPreparedTable> vertical,
              TChannelMax max)
      : horizontal_(std::move(horizontal)), vertical_(std::move(vertical)) {
    const TPreparedTable& table = *horizontal_;
    sourceBytes_ = static_cast<std::size_t>(table.sourceLength) * kChannels;
    targetBytes_ = static_cast<std::size_t>(table.targetLength) * kChannels;
    // The horizontal step writes 8 pixels and 4 bytes more per group, the
    // vertical step reads 32 bytes at a time.
    intermediateBytes_ = (table.groupQuads.size() * 8 * kChannels + 4 + 31) / 32 * 32;
    for (int lane = 0; lane < 32; ++lane) pixelMax_[lane] = lane % 4 == 3 ? 255 : max.value[lane % 4];
    for (int lane = 0; lane < 64; ++lane) laneMax_[lane] = max.value[lane % kChannels];
    quads_.groups = static_cast<std::int32_t>(table.groupQuads.size());
    quads_.slices = table.slices;
    quads_.groupQuads = table.groupQuads.data();
    quads_.groupStart = table.groupStart.data();
    quads_.column = table.quadColumn.data();
    quads_.weights = table.quadWeights.data();
    quads_.pixelMax = pixelMax_;
    oneRow_ = avx2::PickHorizontal(table.slices, table.fewestQuads, max.FullBytes(), false);
    twoRows_ = avx2::PickHorizontal(table.slices, table.fewestQuads, max.FullBytes(), true);
    verticalRow_ = avx2::PickVertical(vertical_->slices, max.FullBytes());
  }

  std::size_t PreparedRowBytes() const override { return sourceBytes_ + avx2::kRowPadding; }
  std::size_t IntermediateRowBytes() const override { return intermediateBytes_; }

  void PrepareSourceRow(const std::uint8_t* channels, const std::uint8_t* ahead,
                        std::uint8_t* prepared) const override {
    avx2::PrepareRow(channels, sourceBytes_, ahead != nullptr ? ahead : channels, prepared);
  }

  void HorizontalRows(const std::uint8_t* preparedA, const std::uint8_t* preparedB, std::uint8_t* outA,
                      std::uint8_t* outB) const override {
    // The room past the last pixel, which the vertical step reads by whole
    // vectors, is cleared before the pixels, which may overlap its first
    // bytes, are written.
    ClearPadding(outA);
    if (preparedB == nullptr) {
      oneRow_(quads_, preparedA, nullptr, outA, nullptr);
      return;
    }
    ClearPadding(outB);
    twoRows_(quads_, preparedA, preparedB, outA, outB);
  }

  void VerticalRow(std::int32_t position, const std::uint8_t* const* rows, std::uint8_t* out) const override {
    const auto at = static_cast<std::size_t>(position) * static_cast<std::size_t>(vertical_->pairs);
    verticalRow_(&vertical_->lanes[at * static_cast<std::size_t>(vertical_->slices)],
                 vertical_->pairCount[static_cast<std::size_t>(position)], rows, targetBytes_, laneMax_, out);
  }

 private:
  void ClearPadding(std::uint8_t* row) const {
    for (std::size_t x = intermediateBytes_ - 32; x < intermediateBytes_; ++x) row[x] = 0;
  }

  std::shared_ptr<const TPreparedTable> horizontal_, vertical_;
  std::size_t sourceBytes_ = 0;          // source width x channels
  std::size_t targetBytes_ = 0;          // target width x channels
  std::size_t intermediateBytes_ = 0;    // room of an intermediate row, padding included
  std::uint8_t pixelMax_[32];            // channel maxima of 8 pixels of (blue, green, red, unused)
  std::uint8_t laneMax_[64];             // channel maximum of lane l
  avx2::THorizontalQuads quads_;
  avx2::HorizontalKernel oneRow_, twoRows_;
  avx2::VerticalKernel verticalRow_;
};

}  // namespace

std::unique_ptr<RowCode> MakeAvx2RowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                         std::shared_ptr<const TPreparedTable> vertical, TChannelMax max) {
  return std::make_unique<Avx2RowCode>(std::move(horizontal), std::move(vertical), max);
}

}  // namespace quorvel

#endif  // QUORVEL_AVX2_PASSES

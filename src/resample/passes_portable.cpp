// The row code in plain C++, for processors without SSE2 and for builds with
// QUORVEL_PORTABLE_PASSES (which CI uses to check that the program stays
// right without the SIMD twins). It reads the full 32-bit weights of the
// prepared tables, so it needs no slicing; the sums are the same 32-bit
// integers in another order.

#include <algorithm>
#include <cstring>

#include "resample/pixel_io.h"
#include "resample/row_code.h"

namespace quorvel {
namespace {

// Channel bytes per vertical accumulation chunk (256 pixels): the sums stay
// in the first-level cache, and a multiple of 3 keeps each lane's channel.
constexpr int kChunkBytes = 256 * kChannels;

class PortableRowCode final : public RowCode {
 public:
  PortableRowCode(std::shared_ptr<const TPreparedTable> horizontal, std::shared_ptr<const TPreparedTable> vertical,
                  TChannelMax max)
      : horizontal_(std::move(horizontal)), vertical_(std::move(vertical)) {
    sourceBytes_ = static_cast<std::size_t>(horizontal_->sourceLength) * kChannels;
    targetBytes_ = static_cast<std::size_t>(horizontal_->targetLength) * kChannels;
    for (int c = 0; c < kChannels; ++c) max_[c] = max.value[c];
    for (int lane = 0; lane < kChunkBytes; ++lane) laneMax_[lane] = max.value[lane % kChannels];
  }

  std::size_t PreparedRowBytes() const override { return sourceBytes_; }
  std::size_t IntermediateRowBytes() const override { return targetBytes_; }

  void PrepareSourceRow(const std::uint8_t* channels, const std::uint8_t*, std::uint8_t* prepared) const override {
    std::memcpy(prepared, channels, sourceBytes_);
  }

  void HorizontalRows(const std::uint8_t* preparedA, const std::uint8_t* preparedB, std::uint8_t* outA,
                      std::uint8_t* outB) const override {
    HorizontalRow(preparedA, outA);
    if (preparedB != nullptr) HorizontalRow(preparedB, outB);
  }

  void VerticalRow(std::int32_t position, const std::uint8_t* const* rows, std::uint8_t* out) const override {
    const TPreparedTable& table = *vertical_;
    const std::size_t at = static_cast<std::size_t>(position) * static_cast<std::size_t>(table.pairs);
    const int pairs = table.pairCount[static_cast<std::size_t>(position)];
    for (std::size_t x0 = 0; x0 < targetBytes_; x0 += kChunkBytes) {
      const std::size_t bytes = std::min<std::size_t>(kChunkBytes, targetBytes_ - x0);
      std::int32_t sums[kChunkBytes] = {};
      for (int p = 0; p < pairs; ++p) {
        const std::uint8_t* a = rows[2 * p] + x0;
        const std::uint8_t* b = rows[2 * p + 1] + x0;
        const std::int32_t weightA = table.weightFirst[at + static_cast<std::size_t>(p)];
        const std::int32_t weightB = table.weightSecond[at + static_cast<std::size_t>(p)];
        for (std::size_t x = 0; x < bytes; ++x) sums[x] += weightA * a[x] + weightB * b[x];
      }
      for (std::size_t x = 0; x < bytes; ++x) out[x0 + x] = static_cast<std::uint8_t>(ClampSum(sums[x], laneMax_[x]));
    }
  }

 private:
  void HorizontalRow(const std::uint8_t* row, std::uint8_t* out) const {
    const TPreparedTable& table = *horizontal_;
    const auto pairs = static_cast<std::size_t>(table.pairs);
    for (std::int32_t i = 0; i < table.targetLength; ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * pairs;
      const std::int32_t count = table.pairCount[static_cast<std::size_t>(i)];
      std::int32_t sums[kChannels] = {};
      for (std::int32_t p = 0; p < count; ++p) {
        const std::uint8_t* a = row + static_cast<std::ptrdiff_t>(table.first[at + static_cast<std::size_t>(p)]) * kChannels;
        const std::uint8_t* b = row + static_cast<std::ptrdiff_t>(table.second[at + static_cast<std::size_t>(p)]) * kChannels;
        const std::int32_t weightA = table.weightFirst[at + static_cast<std::size_t>(p)];
        const std::int32_t weightB = table.weightSecond[at + static_cast<std::size_t>(p)];
        for (int c = 0; c < kChannels; ++c) sums[c] += weightA * a[c] + weightB * b[c];
      }
      for (int c = 0; c < kChannels; ++c) {
        out[static_cast<std::ptrdiff_t>(i) * kChannels + c] = static_cast<std::uint8_t>(ClampSum(sums[c], max_[c]));
      }
    }
  }

  std::shared_ptr<const TPreparedTable> horizontal_, vertical_;
  std::size_t sourceBytes_ = 0;  // source width x channels
  std::size_t targetBytes_ = 0;  // target width x channels
  std::int32_t max_[kChannels];
  std::int32_t laneMax_[kChunkBytes];  // channel maximum of chunk byte l
};

}  // namespace

std::unique_ptr<RowCode> MakePortableRowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                             std::shared_ptr<const TPreparedTable> vertical, TChannelMax max) {
  return std::make_unique<PortableRowCode>(std::move(horizontal), std::move(vertical), max);
}

}  // namespace quorvel

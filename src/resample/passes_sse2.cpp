// The row code in SSE2, which every x86-64 processor has.
//
// Products are formed with _mm_madd_epi16, which multiplies pairs of 16-bit
// values and adds each pair into a 32-bit lane: two contributors (two
// channel values and their two weights) per lane. A weight beyond the int16
// range (|w| >= 32768, which enlarging and mild shrinking tables have) is
// cut into two halves applied one after the other; the table decides which
// kernel runs, once per pass. Sums are taken in another order than the
// definition's, which does not change them: int32 addition is exact here
// (and associative in any case).
//
// Clamping: s >> 16 (arithmetic) packed with signed, then unsigned
// saturation gives 0 for s < 0 and 255 for s >> 16 above 255, which is the
// truncate-and-clamp rule for bytes; fields of fewer bits then take an
// unsigned minimum with their maximum.

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>
#include <vector>

#include "resample/pixel_io.h"
#include "resample/row_code.h"

namespace quorvel {
namespace {

inline __m128i ClampToBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i low = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  const __m128i high = _mm_packs_epi32(_mm_srai_epi32(c, 16), _mm_srai_epi32(d, 16));
  return _mm_packus_epi16(low, high);
}

inline __m128i Load(const TWeightLanes& lanes) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lane));
}

// A prepared source row is a pair row: its 32-bit lane j holds channel byte
// j and byte j + 3 (the same channel of the next pixel) as two 16-bit values,
// so one 16-byte load at lane 3c gives columns c and c + 1 for all three
// channels (the fourth lane is unused): one pair of the horizontal table.
// Bytes past the row read 0; there are bytes + 4 lanes. The source comes from
// memory, not from the cache, and reading it is most of the cost here:
// `ahead`, the row to be read after the next one, is fetched meanwhile.
void MakePairRow(const std::uint8_t* row, std::int32_t bytes, const std::uint8_t* ahead, std::uint32_t* lanes) {
  const __m128i zero = _mm_setzero_si128();
  std::int32_t j = 0;
  for (; j + 19 <= bytes; j += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + j), _MM_HINT_T0);
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j + 3));
    const __m128i low = _mm_unpacklo_epi8(here, next);
    const __m128i high = _mm_unpackhi_epi8(here, next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + j), _mm_unpacklo_epi8(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + j + 4), _mm_unpackhi_epi8(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + j + 8), _mm_unpacklo_epi8(high, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + j + 12), _mm_unpackhi_epi8(high, zero));
  }
  for (; j < bytes + 4; ++j) {
    const std::uint32_t value = j < bytes ? row[j] : 0;
    const std::uint32_t next = j + 3 < bytes ? row[j + 3] : 0;
    lanes[j] = value | (next << 16);
  }
}

inline void Store4(std::uint8_t* at, __m128i value) {
  const std::int32_t bytes = _mm_cvtsi128_si32(value);
  std::memcpy(at, &bytes, 4);
}

// One or two intermediate rows from their pair rows (the weights are loaded
// once for both): 4 target pixels at a time, each a vector of (blue, green,
// red, unused) sums, stored 3 bytes apart (the fourth byte is overwritten by
// the next pixel or lands in the padding). kPairs is the table's pair count
// when it is one of the usual ones (the loops then unroll completely), 0
// otherwise.
// offsets holds, per position and pair, the byte offset of the pair's
// column in a pair row.
template <int kSlices, bool kFullBytes, int kPairs, bool kTwoRows>
void HorizontalRows(const TPreparedTable& table, const std::int32_t* offset, const std::uint32_t* lanesA,
                    const std::uint32_t* lanesB, __m128i pixelMax, std::uint8_t* outA, std::uint8_t* outB) {
  const auto* baseA = reinterpret_cast<const std::uint8_t*>(lanesA);
  const auto* baseB = reinterpret_cast<const std::uint8_t*>(lanesB);
  const TWeightLanes* weight = table.lanes.data();
  const int pairs = kPairs > 0 ? kPairs : table.pairs;
  // Sums of two pixels at a time are narrowed to 16 bits at once, which
  // keeps the registers free for the next two.
  const auto twoPixels = [&](__m128i& wordsA, __m128i& wordsB) {
    __m128i sumsA[2], sumsB[2];
    for (int q = 0; q < 2; ++q) {
      __m128i sumA = _mm_setzero_si128(), sumB = _mm_setzero_si128();
      for (int p = 0; p < pairs; ++p) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baseA + offset[p]));
        if constexpr (kTwoRows) {
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baseB + offset[p]));
          for (int s = 0; s < kSlices; ++s) {
            const __m128i w = Load(weight[s]);
            sumA = _mm_add_epi32(sumA, _mm_madd_epi16(a, w));
            sumB = _mm_add_epi32(sumB, _mm_madd_epi16(b, w));
          }
        } else {
          for (int s = 0; s < kSlices; ++s) sumA = _mm_add_epi32(sumA, _mm_madd_epi16(a, Load(weight[s])));
        }
        weight += kSlices;
      }
      offset += pairs;
      sumsA[q] = _mm_srai_epi32(sumA, 16);
      sumsB[q] = _mm_srai_epi32(sumB, 16);
    }
    wordsA = _mm_packs_epi32(sumsA[0], sumsA[1]);
    wordsB = _mm_packs_epi32(sumsB[0], sumsB[1]);
  };
  for (std::int32_t i = 0; i < table.paddedLength; i += 4) {
    __m128i lowA, lowB, highA, highB;
    twoPixels(lowA, lowB);
    twoPixels(highA, highB);
    __m128i pixelsA = _mm_packus_epi16(lowA, highA);
    __m128i pixelsB = _mm_packus_epi16(lowB, highB);
    if constexpr (!kFullBytes) {
      pixelsA = _mm_min_epu8(pixelsA, pixelMax);
      pixelsB = _mm_min_epu8(pixelsB, pixelMax);
    }
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * kChannels;
    for (int q = 0; q < 4; ++q) {
      Store4(outA + at + 3 * q, pixelsA);
      pixelsA = _mm_srli_si128(pixelsA, 4);
      if constexpr (kTwoRows) {
        Store4(outB + at + 3 * q, pixelsB);
        pixelsB = _mm_srli_si128(pixelsB, 4);
      }
    }
  }
}

// `bytes` channel bytes of a target row from the pairs of intermediate rows
// in rows[2p], rows[2p + 1], written to out; a last partial vector goes
// through `tail` (16 bytes), so nothing is written past the row.
template <int kSlices, bool kFullBytes>
void VerticalRow(const TWeightLanes* weight, int pairs, const std::uint8_t* const* rows, std::size_t bytes,
                 const std::uint8_t* laneMax, std::uint8_t* out, std::uint8_t* tail) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t x = 0; x < bytes; x += 16) {
    __m128i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
    for (int p = 0; p < pairs; ++p) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + x));
      const __m128i low = _mm_unpacklo_epi8(a, b);
      const __m128i high = _mm_unpackhi_epi8(a, b);
      const __m128i v0 = _mm_unpacklo_epi8(low, zero), v1 = _mm_unpackhi_epi8(low, zero);
      const __m128i v2 = _mm_unpacklo_epi8(high, zero), v3 = _mm_unpackhi_epi8(high, zero);
      for (int s = 0; s < kSlices; ++s) {
        const __m128i w = Load(weight[p * kSlices + s]);
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(v0, w));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(v1, w));
        sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(v2, w));
        sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(v3, w));
      }
    }
    __m128i result = ClampToBytes(sum0, sum1, sum2, sum3);
    if constexpr (!kFullBytes) {
      // Lane x + l holds channel (x + l) mod 3.
      result = _mm_min_epu8(result, _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneMax + x % kChannels)));
    }
    if (x + 16 <= bytes) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tail), result);
      std::memcpy(out + x, tail, bytes - x);
    }
  }
}

using HorizontalKernel = void (*)(const TPreparedTable&, const std::int32_t*, const std::uint32_t*,
                                  const std::uint32_t*, __m128i, std::uint8_t*, std::uint8_t*);
using VerticalKernel = void (*)(const TWeightLanes*, int, const std::uint8_t* const*, std::size_t,
                                const std::uint8_t*, std::uint8_t*, std::uint8_t*);

template <int kSlices, bool kFullBytes, bool kTwoRows>
HorizontalKernel PickHorizontal(int pairs) {
  switch (pairs) {
    case 2: return HorizontalRows<kSlices, kFullBytes, 2, kTwoRows>;
    case 3: return HorizontalRows<kSlices, kFullBytes, 3, kTwoRows>;
    case 4: return HorizontalRows<kSlices, kFullBytes, 4, kTwoRows>;
    case 5: return HorizontalRows<kSlices, kFullBytes, 5, kTwoRows>;
    case 9: return HorizontalRows<kSlices, kFullBytes, 9, kTwoRows>;
    default: return HorizontalRows<kSlices, kFullBytes, 0, kTwoRows>;
  }
}

template <bool kFullBytes, bool kTwoRows>
HorizontalKernel PickHorizontal(const TPreparedTable& table) {
  return table.slices == 1 ? PickHorizontal<1, kFullBytes, kTwoRows>(table.pairs)
                           : PickHorizontal<2, kFullBytes, kTwoRows>(table.pairs);
}

template <bool kFullBytes>
VerticalKernel PickVertical(const TPreparedTable& table) {
  return table.slices == 1 ? VerticalRow<1, kFullBytes> : VerticalRow<2, kFullBytes>;
}

class Sse2RowCode final : public RowCode {
 public:
  Sse2RowCode(std::shared_ptr<const TPreparedTable> horizontal, std::shared_ptr<const TPreparedTable> vertical,
              TChannelMax max)
      : horizontal_(std::move(horizontal)), vertical_(std::move(vertical)) {
    sourceBytes_ = horizontal_->sourceLength * kChannels;
    targetBytes_ = static_cast<std::size_t>(horizontal_->targetLength) * kChannels;
    intermediateBytes_ = (static_cast<std::size_t>(horizontal_->paddedLength) * kChannels + 1 + 15) / 16 * 16;
    // Byte offsets rather than columns: one multiplication less per
    // contributor pair and pixel, which the horizontal step feels.
    offsets_.reserve(horizontal_->first.size());
    for (std::int32_t column : horizontal_->first) offsets_.push_back(column * kChannels * 4);
    for (int lane = 0; lane < 48; ++lane) laneMax_[lane] = max.value[lane % kChannels];
    const auto b = static_cast<char>(max.value[0]), g = static_cast<char>(max.value[1]),
               r = static_cast<char>(max.value[2]);
    pixelMax_ = _mm_setr_epi8(b, g, r, -1, b, g, r, -1, b, g, r, -1, b, g, r, -1);
    if (max.FullBytes()) {
      oneRow_ = PickHorizontal<true, false>(*horizontal_);
      twoRows_ = PickHorizontal<true, true>(*horizontal_);
      verticalRow_ = PickVertical<true>(*vertical_);
    } else {
      oneRow_ = PickHorizontal<false, false>(*horizontal_);
      twoRows_ = PickHorizontal<false, true>(*horizontal_);
      verticalRow_ = PickVertical<false>(*vertical_);
    }
  }

  std::size_t PreparedRowBytes() const override {
    return (static_cast<std::size_t>(sourceBytes_) + 4) * sizeof(std::uint32_t);
  }
  std::size_t IntermediateRowBytes() const override { return intermediateBytes_; }

  void PrepareSourceRow(const std::uint8_t* channels, const std::uint8_t* ahead,
                        std::uint8_t* prepared) const override {
    MakePairRow(channels, sourceBytes_, ahead != nullptr ? ahead : channels,
                reinterpret_cast<std::uint32_t*>(prepared));
  }

  void HorizontalRows(const std::uint8_t* preparedA, const std::uint8_t* preparedB, std::uint8_t* outA,
                      std::uint8_t* outB) const override {
    // The padding after the last pixel is read by whole vectors in the
    // vertical step; it is cleared before the pixels, which may overlap its
    // first bytes, are written.
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + intermediateBytes_ - 16), zero);
    const auto* lanesA = reinterpret_cast<const std::uint32_t*>(preparedA);
    if (preparedB == nullptr) {
      oneRow_(*horizontal_, offsets_.data(), lanesA, lanesA, pixelMax_, outA, outA);
      return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + intermediateBytes_ - 16), zero);
    twoRows_(*horizontal_, offsets_.data(), lanesA, reinterpret_cast<const std::uint32_t*>(preparedB), pixelMax_,
             outA, outB);
  }

  void VerticalRow(std::int32_t position, const std::uint8_t* const* rows, std::uint8_t* out) const override {
    const auto at = static_cast<std::size_t>(position) * static_cast<std::size_t>(vertical_->pairs);
    alignas(16) std::uint8_t tail[16];
    verticalRow_(&vertical_->lanes[at * static_cast<std::size_t>(vertical_->slices)],
                 vertical_->pairCount[static_cast<std::size_t>(position)], rows, targetBytes_, laneMax_, out, tail);
  }

 private:
  std::shared_ptr<const TPreparedTable> horizontal_, vertical_;
  std::vector<std::int32_t> offsets_;    // [position][pair]: byte offset of column first in a pair row
  std::int32_t sourceBytes_ = 0;         // source width x channels
  std::size_t targetBytes_ = 0;          // target width x channels
  std::size_t intermediateBytes_ = 0;    // room of an intermediate row, padding included
  std::uint8_t laneMax_[48];             // channel maximum of lane l, for l = 0..47
  __m128i pixelMax_;                     // channel maxima of 4 pixels of (blue, green, red, unused)
  HorizontalKernel oneRow_, twoRows_;
  VerticalKernel verticalRow_;
};

}  // namespace

std::unique_ptr<RowCode> MakeSse2RowCode(std::shared_ptr<const TPreparedTable> horizontal,
                                         std::shared_ptr<const TPreparedTable> vertical, TChannelMax max) {
  return std::make_unique<Sse2RowCode>(std::move(horizontal), std::move(vertical), max);
}

}  // namespace quorvel

#endif  // __SSE2__

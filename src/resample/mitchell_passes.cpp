// The Mitchell passes, row by row. The result must equal the column-by-column
// definition (reference::MitchellPass*) bit for bit; only the order of the
// work differs:
//
// 1. Horizontal step: the source is taken kBlockRows rows at a time and
//    transposed into a tile holding, for every source column, the channels
//    of those rows side by side. A target column then is a short weighted sum
//    of tile columns, the same operation on every lane (SSE2 below). The
//    clamped, format-truncated results go into an
//    intermediate raster (source height x target width x 3 channels, one
//    byte each): exactly the values the column buffer of the definition
//    holds.
// 2. Vertical step: every target row is a weighted sum of a few intermediate
//    rows, lane by lane, again in vector code.
//
// Contributor lists are flattened before the pixel loops into arrays of a
// fixed length per table, padded with weight 0 (which adds nothing, with or
// without an alpha mask), so the inner loops have no branches. Both steps
// split their rows across threads; every output byte is computed by exactly
// one thread from the same inputs, so the thread count cannot change it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resample/contributors.h"
#include "resample/passes_internal.h"

namespace quorvel {
namespace {

constexpr int kChannels = 3;   // blue, green, red
constexpr int kBlockRows = 8;  // source rows per tile in the horizontal step
constexpr int kChunkPixels = 256;  // target pixels per vertical accumulation chunk

// --- pixel formats -----------------------------------------------------------

// Reads and writes the three channels of one pixel as field values (a 6-bit
// green stays 0..63); the rest of the pixel (bit 15, byte 3) is ignored.
struct Io24 {
  static constexpr int kBytes = 3;
  static constexpr std::int32_t kMax[kChannels] = {255, 255, 255};
  static void Read(const std::uint8_t* p, std::int32_t* v) {
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
  static void Write(std::uint8_t* p, const std::int32_t* v) {
    p[0] = static_cast<std::uint8_t>(v[0]);
    p[1] = static_cast<std::uint8_t>(v[1]);
    p[2] = static_cast<std::uint8_t>(v[2]);
  }
};

struct Io32 : Io24 {
  static constexpr int kBytes = 4;  // byte 3 is neither read nor written
};

template <int kGreenBits>
struct IoWord {
  static constexpr int kBytes = 2;
  static constexpr int kRedShift = 5 + kGreenBits;
  static constexpr std::int32_t kMax[kChannels] = {31, (1 << kGreenBits) - 1, 31};
  static void Read(const std::uint8_t* p, std::int32_t* v) {
    const std::int32_t word = p[0] | (p[1] << 8);
    v[0] = word & 31;
    v[1] = (word >> 5) & kMax[1];
    v[2] = (word >> kRedShift) & 31;
  }
  static void Write(std::uint8_t* p, const std::int32_t* v) {
    const std::int32_t word = v[0] | (v[1] << 5) | (v[2] << kRedShift);
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
  }
};
using Io15 = IoWord<5>;
using Io16 = IoWord<6>;

// Sums are shifted right by 16 and clamped, never rounded. For s > max*65536,
// s >> 16 is at least max, so one min does both upper cases.
inline std::int32_t ClampSum(std::int32_t sum, std::int32_t max) {
  return std::min(std::max(sum, 0) >> 16, max);
}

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

// --- flattened tables --------------------------------------------------------

// Every list padded to the same length, indices and weights in separate
// arrays; padding has weight 0 and index 0.
struct FlatTable {
  int length = 1;  // contributors per target position
  std::vector<std::int32_t> index;
  std::vector<std::int32_t> weight;
};

FlatTable Flatten(const TContributorTable& table) {
  FlatTable flat;
  for (const TContributorList& list : table) flat.length = std::max(flat.length, list.LastIndex + 1);
  const std::size_t size = table.size() * static_cast<std::size_t>(flat.length);
  flat.index.assign(size, 0);
  flat.weight.assign(size, 0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TContributorList& list = table[i];
    for (std::int32_t n = 0; n <= list.LastIndex; ++n) {
      const std::size_t at = i * static_cast<std::size_t>(flat.length) + static_cast<std::size_t>(n);
      flat.index[at] = list.Items[static_cast<std::size_t>(n)].SourceIndex;
      flat.weight[at] = list.Items[static_cast<std::size_t>(n)].Weight;
    }
  }
  return flat;
}

// --- threads -----------------------------------------------------------------

// Runs work(part) for part 0..parts-1, on parts-1 new threads and the
// caller's. When a thread cannot be started its part runs on the caller's
// thread instead, so the work is always done.
void RunParts(int parts, const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  std::vector<int> leftOver;
  // Reserved up front: once a thread runs, nothing here may throw.
  threads.reserve(static_cast<std::size_t>(parts));
  leftOver.reserve(static_cast<std::size_t>(parts));
  for (int part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(work, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  work(0);
  for (int part : leftOver) work(part);
  for (std::thread& thread : threads) thread.join();
}

// The range [begin, end) of `count` items that part `part` of `parts` owns.
std::pair<std::int64_t, std::int64_t> PartRange(std::int64_t count, int part, int parts) {
  return {count * part / parts, count * (part + 1) / parts};
}

// --- the pass ----------------------------------------------------------------

struct Raster {
  const std::uint8_t* first = nullptr;  // row 0
  std::ptrdiff_t stride = 0;            // 0 for a single row
  const std::uint8_t* Row(std::int64_t y) const { return first + y * stride; }
};
Raster RasterOf(const Bitmap& bitmap) {
  return {bitmap.ScanLine(0), bitmap.Height() >= 2 ? bitmap.RowStride() : 0};
}

// The passes with an alpha mask (which the program itself never uses), in
// plain C++. Every weight is adjusted by the opacity of the pixel it names;
// each tile row gets a fourth lane of value 1 that sums the adjusted weights.
template <class Io>
class MaskedMitchellPass {
 public:
  static constexpr int kRowLanes = kChannels + 1;
  static constexpr int kTileLanes = kBlockRows * kRowLanes;

  MaskedMitchellPass(const Bitmap& source, Bitmap& target, const Bitmap& alphaMask, Bitmap& alphaTarget)
      : srcWidth_(source.Width()),
        srcHeight_(source.Height()),
        dstWidth_(target.Width()),
        dstHeight_(target.Height()),
        horizontal_(Flatten(GetContributorTable(srcWidth_, dstWidth_))),
        vertical_(Flatten(GetContributorTable(srcHeight_, dstHeight_))),
        source_(RasterOf(source)),
        mask_(RasterOf(alphaMask)),
        targetFirst_(target.ScanLine(0)),
        targetStride_(dstHeight_ >= 2 ? target.RowStride() : 0),
        maskTargetFirst_(alphaTarget.ScanLine(0)),
        maskTargetStride_(dstHeight_ >= 2 ? alphaTarget.RowStride() : 0) {
    for (std::int32_t& index : horizontal_.index) index *= kTileLanes;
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

    const int length = horizontal_.length;
    for (std::int32_t i = 0; i < dstWidth_; ++i) {
      const std::int32_t* offsets = &horizontal_.index[static_cast<std::size_t>(i) * length];
      const std::int32_t* weights = &horizontal_.weight[static_cast<std::size_t>(i) * length];
      std::int32_t sums[kTileLanes] = {};
      for (int n = 0; n < length; ++n) {
        const std::int32_t* column = tile + offsets[n];
        const std::int32_t* opacity = opacityTile + offsets[n];
        const std::int32_t weight = weights[n];
        for (int l = 0; l < kTileLanes; ++l) sums[l] += AdjustWeight(weight, opacity[l]) * column[l];
      }
      for (int r = 0; r < kBlockRows; ++r) {
        const std::size_t y = static_cast<std::size_t>(y0 + r);
        std::uint8_t* out = &middle_[(y * static_cast<std::size_t>(dstWidth_) + static_cast<std::size_t>(i)) * kChannels];
        for (int c = 0; c < kChannels; ++c) {
          out[c] = static_cast<std::uint8_t>(ClampSum(sums[r * kRowLanes + c], Io::kMax[c]));
        }
        middleAlpha_[y * static_cast<std::size_t>(dstWidth_) + static_cast<std::size_t>(i)] =
            Transparency(sums[r * kRowLanes + kChannels]);
      }
    }
  }

  // Target row j from the intermediate raster, kChunkPixels at a time so
  // the sums stay in the first-level cache.
  void VerticalRow(std::int32_t j) {
    const int length = vertical_.length;
    const std::int32_t* indices = &vertical_.index[static_cast<std::size_t>(j) * length];
    const std::int32_t* weights = &vertical_.weight[static_cast<std::size_t>(j) * length];
    std::uint8_t* out = targetFirst_ + j * targetStride_;
    std::uint8_t* maskOut = maskTargetFirst_ + j * maskTargetStride_;

    for (std::int32_t x0 = 0; x0 < dstWidth_; x0 += kChunkPixels) {
      const int pixels = static_cast<int>(std::min<std::int32_t>(kChunkPixels, dstWidth_ - x0));
      std::int32_t sums[kChunkPixels * kChannels] = {};
      std::int32_t alphaSums[kChunkPixels] = {};
      for (int n = 0; n < length; ++n) {
        const std::size_t k = static_cast<std::size_t>(indices[n]) * static_cast<std::size_t>(dstWidth_) + x0;
        const std::uint8_t* in = &middle_[k * kChannels];
        const std::uint8_t* inAlpha = &middleAlpha_[k];
        const std::int32_t weight = weights[n];
        for (int p = 0; p < pixels; ++p) {
          const std::int32_t adjusted = AdjustWeight(weight, 256 - inAlpha[p]);
          alphaSums[p] += adjusted;
          for (int c = 0; c < kChannels; ++c) sums[p * kChannels + c] += adjusted * in[p * kChannels + c];
        }
      }
      for (int p = 0; p < pixels; ++p) {
        std::int32_t values[kChannels];
        for (int c = 0; c < kChannels; ++c) values[c] = ClampSum(sums[p * kChannels + c], Io::kMax[c]);
        Io::Write(out + static_cast<std::ptrdiff_t>(x0 + p) * Io::kBytes, values);
        maskOut[x0 + p] = Transparency(alphaSums[p]);
      }
    }
  }

  const std::int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  FlatTable horizontal_, vertical_;
  Raster source_, mask_;
  std::uint8_t* targetFirst_;
  std::ptrdiff_t targetStride_;
  std::uint8_t* maskTargetFirst_;
  std::ptrdiff_t maskTargetStride_;
  std::int32_t blocks_ = 0;
  std::vector<std::uint8_t> middle_;       // source height (padded) x target width x channels
  std::vector<std::uint8_t> middleAlpha_;  // source height (padded) x target width
  std::vector<std::uint8_t> zeroRow_;      // stands in for rows past the source
};

#if defined(__SSE2__)
// The passes without an alpha mask, in SSE2 (every x86-64 processor has
// it). Products are formed with _mm_madd_epi16, which multiplies pairs of
// 16-bit values and adds each pair into a 32-bit lane: a weight w goes in as
// the pair (w >> 7, w & 127) and a channel value v as (v << 7, v), so a lane
// receives (w >> 7) * 128 * v + (w & 127) * v, which is w * v exactly.
// Weights are at most 8/9 of 65536 in magnitude and values below 256, so
// every half fits in 16 bits.
//
// Clamping: s >> 16 (arithmetic) packed with signed, then unsigned
// saturation gives 0 for s < 0 and 255 for s >> 16 above 255, which is the
// truncate-and-clamp rule for bytes; fields of fewer bits then take an
// unsigned minimum with their maximum.

std::int32_t SplitWeight(std::int32_t weight) {
  const auto high = static_cast<std::uint16_t>(static_cast<std::int16_t>(weight >> 7));
  const auto low = static_cast<std::uint32_t>(weight & 127);
  return static_cast<std::int32_t>(high | (low << 16));
}

inline __m128i ClampToBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i low = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  const __m128i high = _mm_packs_epi32(_mm_srai_epi32(c, 16), _mm_srai_epi32(d, 16));
  return _mm_packus_epi16(low, high);
}

template <class Io>
class SimdMitchellPass {
 public:
  static constexpr int kTileLanes = kBlockRows * kChannels;  // 24: six vectors of four lanes
  static constexpr int kTileVectors = kTileLanes / 4;
  static constexpr bool kFullBytes = Io::kMax[0] == 255 && Io::kMax[1] == 255 && Io::kMax[2] == 255;

  SimdMitchellPass(const Bitmap& source, Bitmap& target)
      : srcWidth_(source.Width()),
        srcHeight_(source.Height()),
        dstWidth_(target.Width()),
        dstHeight_(target.Height()),
        horizontal_(Flatten(GetContributorTable(srcWidth_, dstWidth_))),
        vertical_(Flatten(GetContributorTable(srcHeight_, dstHeight_))),
        source_(RasterOf(source)),
        targetFirst_(target.ScanLine(0)),
        targetStride_(dstHeight_ >= 2 ? target.RowStride() : 0) {
    // Tile columns are addressed by lane.
    for (std::int32_t& index : horizontal_.index) index *= kTileLanes;
    for (std::int32_t& weight : horizontal_.weight) weight = SplitWeight(weight);
    for (std::int32_t& weight : vertical_.weight) weight = SplitWeight(weight);
    blocks_ = (srcHeight_ + kBlockRows - 1) / kBlockRows;
    rowLanes_ = static_cast<std::size_t>(dstWidth_) * kChannels;
    middleStride_ = (rowLanes_ + 15) / 16 * 16;  // whole vectors; the tail is zeroed
    middle_.reset(new std::uint8_t[middleStride_ * static_cast<std::size_t>(blocks_) * kBlockRows]);
    zeroRow_.assign(static_cast<std::size_t>(srcWidth_) * Io::kBytes, 0);
    for (int lane = 0; lane < 48; ++lane) laneMax_[lane] = static_cast<std::uint8_t>(Io::kMax[lane % kChannels]);
  }

  void Run(int threadCount) {
    const int horizontalParts = std::clamp(threadCount, 1, std::max(blocks_, 1));
    const int verticalParts = std::clamp(threadCount, 1, dstHeight_);
    // All memory is taken before any thread starts, so a thread never fails.
    std::vector<std::vector<std::uint32_t>> tiles(static_cast<std::size_t>(horizontalParts));
    for (auto& tile : tiles) tile.resize(static_cast<std::size_t>(srcWidth_) * kTileLanes);
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(verticalParts));
    for (auto& row : rows) row.resize(middleStride_);
    RunParts(horizontalParts, [&](int part) {
      const auto [begin, end] = PartRange(blocks_, part, horizontalParts);
      for (std::int64_t block = begin; block < end; ++block) {
        HorizontalBlock(static_cast<std::int32_t>(block) * kBlockRows, tiles[static_cast<std::size_t>(part)].data());
      }
    });
    RunParts(verticalParts, [&](int part) {
      const auto [begin, end] = PartRange(dstHeight_, part, verticalParts);
      for (std::int64_t j = begin; j < end; ++j) {
        VerticalRow(static_cast<std::int32_t>(j), rows[static_cast<std::size_t>(part)].data());
      }
    });
  }

 private:
  void HorizontalBlock(std::int32_t y0, std::uint32_t* tile) {
    // Column by column, so the tile is written in one sequential stream;
    // rows past the source read a row of zeros.
    const std::uint8_t* rows[kBlockRows];
    for (int r = 0; r < kBlockRows; ++r) {
      rows[r] = y0 + r < srcHeight_ ? source_.Row(y0 + r) : zeroRow_.data();
    }
    for (std::int32_t k = 0; k < srcWidth_; ++k) {
      std::uint32_t* lanes = tile + static_cast<std::size_t>(k) * kTileLanes;
      for (int r = 0; r < kBlockRows; ++r) {
        std::int32_t values[kChannels];
        Io::Read(rows[r] + k * Io::kBytes, values);
        // The pair (v << 7, v) in one lane: v * 0x10080, as v < 256.
        for (int c = 0; c < kChannels; ++c) {
          lanes[r * kChannels + c] = static_cast<std::uint32_t>(values[c]) * 0x10080u;
        }
      }
    }

    const int length = horizontal_.length;
    const __m128i max0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneMax_));
    const __m128i max1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneMax_ + 16));
    alignas(16) std::uint8_t clamped[32];
    for (std::int32_t i = 0; i < dstWidth_; ++i) {
      const std::int32_t* offsets = &horizontal_.index[static_cast<std::size_t>(i) * length];
      const std::int32_t* weights = &horizontal_.weight[static_cast<std::size_t>(i) * length];
      __m128i sums[kTileVectors];
      for (__m128i& sum : sums) sum = _mm_setzero_si128();
      for (int n = 0; n < length; ++n) {
        const std::uint32_t* column = tile + offsets[n];
        const __m128i weight = _mm_set1_epi32(weights[n]);
        for (int v = 0; v < kTileVectors; ++v) {
          const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 4 * v));
          sums[v] = _mm_add_epi32(sums[v], _mm_madd_epi16(pairs, weight));
        }
      }
      __m128i low = ClampToBytes(sums[0], sums[1], sums[2], sums[3]);
      __m128i high = ClampToBytes(sums[4], sums[5], sums[4], sums[5]);
      if constexpr (!kFullBytes) {
        low = _mm_min_epu8(low, max0);
        high = _mm_min_epu8(high, max1);
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(clamped), low);
      _mm_store_si128(reinterpret_cast<__m128i*>(clamped + 16), high);
      for (int r = 0; r < kBlockRows; ++r) {
        std::uint8_t* out = &middle_[static_cast<std::size_t>(y0 + r) * middleStride_ + static_cast<std::size_t>(i) * kChannels];
        std::memcpy(out, clamped + r * kChannels, kChannels);
      }
    }
    for (int r = 0; r < kBlockRows; ++r) {
      std::uint8_t* row = &middle_[static_cast<std::size_t>(y0 + r) * middleStride_];
      std::memset(row + rowLanes_, 0, middleStride_ - rowLanes_);
    }
  }

  void VerticalRow(std::int32_t j, std::uint8_t* clamped) {
    const int length = vertical_.length;
    const std::int32_t* indices = &vertical_.index[static_cast<std::size_t>(j) * length];
    const std::int32_t* weights = &vertical_.weight[static_cast<std::size_t>(j) * length];
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t x = 0; x < middleStride_; x += 16) {
      __m128i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
      for (int n = 0; n < length; ++n) {
        const std::uint8_t* in = &middle_[static_cast<std::size_t>(indices[n]) * middleStride_ + x];
        const __m128i weight = _mm_set1_epi32(weights[n]);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i low7 = _mm_slli_epi16(low, 7);
        const __m128i high7 = _mm_slli_epi16(high, 7);
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi16(low7, low), weight));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi16(low7, low), weight));
        sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi16(high7, high), weight));
        sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi16(high7, high), weight));
      }
      __m128i out = ClampToBytes(sum0, sum1, sum2, sum3);
      if constexpr (!kFullBytes) {
        // Lane x + l holds channel (x + l) mod 3.
        out = _mm_min_epu8(out, _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneMax_ + x % kChannels)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(clamped + x), out);
    }

    std::uint8_t* row = targetFirst_ + j * targetStride_;
    if constexpr (Io::kBytes == kChannels) {
      std::memcpy(row, clamped, rowLanes_);
    } else {
      for (std::int32_t p = 0; p < dstWidth_; ++p) {
        const std::uint8_t* c = clamped + p * kChannels;
        const std::int32_t values[kChannels] = {c[0], c[1], c[2]};
        Io::Write(row + p * Io::kBytes, values);
      }
    }
  }

  const std::int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  FlatTable horizontal_, vertical_;
  Raster source_;
  std::uint8_t* targetFirst_;
  std::ptrdiff_t targetStride_;
  std::int32_t blocks_ = 0;
  std::size_t rowLanes_ = 0;      // target width x channels
  std::size_t middleStride_ = 0;  // rowLanes_ rounded up to whole vectors
  std::unique_ptr<std::uint8_t[]> middle_;  // source height (padded) x middleStride_
  std::vector<std::uint8_t> zeroRow_;       // stands in for rows past the source
  std::uint8_t laneMax_[48];      // channel maximum of lane l, for l = 0..47
};
#endif

template <class Io>
void RunMitchell(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                 int threadCount) {
  if (alphaMask != nullptr && alphaTarget != nullptr) {
    MaskedMitchellPass<Io>(source, target, *alphaMask, *alphaTarget).Run(threadCount);
    return;
  }
#if defined(__SSE2__)
  SimdMitchellPass<Io>(source, target).Run(threadCount);
#else
  // An opaque mask keeps every weight as it is (256 * w / 256 = w), so the
  // colours are those of the pass without one.
  const Bitmap opaque = [&] {
    Bitmap mask(source.Width(), source.Height(), TPixelFormat::pf8bit);
    for (std::int32_t y = 0; y < mask.Height(); ++y) std::memset(mask.ScanLine(y), 0, mask.RowBytes());
    return mask;
  }();
  Bitmap unused(target.Width(), target.Height(), TPixelFormat::pf8bit);
  MaskedMitchellPass<Io>(source, target, opaque, unused).Run(threadCount);
#endif
}

}  // namespace

void MitchellPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount) {
  RunMitchell<Io15>(source, target, alphaMask, alphaTarget, threadCount);
}
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount) {
  RunMitchell<Io16>(source, target, alphaMask, alphaTarget, threadCount);
}
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount) {
  RunMitchell<Io24>(source, target, alphaMask, alphaTarget, threadCount);
}
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount) {
  RunMitchell<Io32>(source, target, alphaMask, alphaTarget, threadCount);
}

}  // namespace quorvel

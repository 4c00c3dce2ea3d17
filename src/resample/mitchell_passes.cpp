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
// The passes without a mask (SSE2 below) compute intermediate rows as the
// vertical step first needs them, into a small ring. The passes with a mask
// (plain C++, never used by the program itself) transpose the source
// kBlockRows rows at a time into a tile, keep a whole intermediate raster
// and flatten the contributor lists into arrays of a fixed length per
// table, padded with weight 0 (which adds nothing, with or without an alpha
// mask), so the inner loops have no branches. Target rows are split across
// threads; every output byte is computed by exactly one thread from the same
// inputs, so the thread count cannot change it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
// it), streamed: every target row is a weighted sum of a few intermediate
// rows, and those are computed from their source rows when first needed and
// kept in a small ring, so the intermediate never leaves the cache and no
// picture-sized buffer is taken.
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

inline __m128i ClampToBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i low = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  const __m128i high = _mm_packs_epi32(_mm_srai_epi32(c, 16), _mm_srai_epi32(d, 16));
  return _mm_packus_epi16(low, high);
}

// Four 32-bit lanes kept as plain data, so that containers need no
// over-aligned element type; always 16-byte aligned.
struct alignas(16) Lanes {
  std::int32_t lane[4];
};
inline __m128i Load(const Lanes& lanes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lane)); }

// The weights of two contributors as one lane repeated: w0 in the low half
// multiplies the low value of a data lane, w1 the high one.
Lanes WeightPair(std::int32_t w0, std::int32_t w1) {
  const auto pair = static_cast<std::int32_t>(static_cast<std::uint16_t>(w0) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(w1)) << 16));
  return {{pair, pair, pair, pair}};
}

// Slice s of `slices` of a weight; the slices sum to the weight and each
// fits in int16 (one slice when |w| < 32768, two halves below 65536).
std::int32_t WeightSlice(std::int32_t weight, int slices, int s) {
  if (slices == 1) return weight;
  const std::int32_t half = weight >> 1;
  return s == 0 ? half : weight - half;
}

int SlicesFor(const TContributorTable& table) {
  for (const TContributorList& list : table) {
    for (std::int32_t n = 0; n <= list.LastIndex; ++n) {
      const std::int32_t w = list.Items[static_cast<std::size_t>(n)].Weight;
      if (w < -32768 || w > 32767) return 2;
    }
  }
  return 1;
}

// Horizontal form of a table. A source row is turned into a pair row whose
// 32-bit lane j holds channel byte j and byte j + 3 (the same channel of the
// next pixel) as two 16-bit values, so one 16-byte load at lane 3c gives
// columns c and c + 1 for all three channels (the fourth lane is unused).
// Each target position is a fixed number of such column pairs; contributors
// whose neighbour is not in the list (mirrored edges, duplicates) pair with
// weight 0. Positions are padded to a multiple of 4 with zero weights.
struct HorizontalForm {
  int pairs = 1;
  int slices = 1;
  std::int32_t positions = 0;        // target length rounded up to 4
  std::vector<std::int32_t> offset;  // [position][pair]: byte offset into the pair row
  std::vector<Lanes> weight;         // [position][pair][slice]
};

// Vertical form: any two intermediate rows can form a pair, so the list is
// paired in its own order; a last odd contributor pairs with itself at
// weight 0.
struct VerticalForm {
  int slices = 1;
  std::int32_t ring = 1;            // rows any one list spans at most
  int maxPairs = 0;
  std::vector<std::int32_t> start;  // [position]: first pair; one extra entry at the end
  std::vector<std::int32_t> rowA, rowB;
  std::vector<Lanes> weight;  // [pair][slice]
};

std::unique_ptr<HorizontalForm> MakeHorizontalForm(const TContributorTable& table) {
  auto form = std::make_unique<HorizontalForm>();
  form->slices = SlicesFor(table);
  struct Pair {
    std::int32_t column, w0, w1;
  };
  std::vector<std::vector<Pair>> lists(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::vector<TContributor> items(table[i].Items.begin(), table[i].Items.begin() + (table[i].LastIndex + 1));
    std::sort(items.begin(), items.end(),
              [](const TContributor& a, const TContributor& b) { return a.SourceIndex < b.SourceIndex; });
    for (std::size_t n = 0; n < items.size(); ++n) {
      if (n + 1 < items.size() && items[n + 1].SourceIndex == items[n].SourceIndex + 1) {
        lists[i].push_back({items[n].SourceIndex, items[n].Weight, items[n + 1].Weight});
        ++n;
      } else {
        lists[i].push_back({items[n].SourceIndex, items[n].Weight, 0});
      }
    }
    form->pairs = std::max(form->pairs, static_cast<int>(lists[i].size()));
  }
  form->positions = static_cast<std::int32_t>((table.size() + 3) / 4 * 4);
  const std::size_t entries = static_cast<std::size_t>(form->positions) * static_cast<std::size_t>(form->pairs);
  form->offset.assign(entries, 0);
  form->weight.assign(entries * static_cast<std::size_t>(form->slices), WeightPair(0, 0));
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (std::size_t p = 0; p < lists[i].size(); ++p) {
      const std::size_t at = i * static_cast<std::size_t>(form->pairs) + p;
      const Pair& pair = lists[i][p];
      form->offset[at] = pair.column * kChannels * 4;
      for (int s = 0; s < form->slices; ++s) {
        form->weight[at * static_cast<std::size_t>(form->slices) + static_cast<std::size_t>(s)] =
            WeightPair(WeightSlice(pair.w0, form->slices, s), WeightSlice(pair.w1, form->slices, s));
      }
    }
  }
  return form;
}

std::unique_ptr<VerticalForm> MakeVerticalForm(const TContributorTable& table) {
  auto form = std::make_unique<VerticalForm>();
  form->slices = SlicesFor(table);
  for (const TContributorList& list : table) {
    form->start.push_back(static_cast<std::int32_t>(form->rowA.size()));
    std::int32_t low = 0, high = -1;
    for (std::int32_t n = 0; n <= list.LastIndex; n += 2) {
      const TContributor& a = list.Items[static_cast<std::size_t>(n)];
      const TContributor b = n + 1 <= list.LastIndex ? list.Items[static_cast<std::size_t>(n) + 1] : TContributor{a.SourceIndex, 0};
      form->rowA.push_back(a.SourceIndex);
      form->rowB.push_back(b.SourceIndex);
      for (int s = 0; s < form->slices; ++s) {
        form->weight.push_back(WeightPair(WeightSlice(a.Weight, form->slices, s), WeightSlice(b.Weight, form->slices, s)));
      }
      if (high < low) low = high = a.SourceIndex;
      low = std::min({low, a.SourceIndex, b.SourceIndex});
      high = std::max({high, a.SourceIndex, b.SourceIndex});
    }
    form->ring = std::max(form->ring, high - low + 1);
    form->maxPairs = std::max(form->maxPairs, static_cast<int>(form->rowA.size()) - form->start.back());
  }
  form->start.push_back(static_cast<std::int32_t>(form->rowA.size()));
  return form;
}

// The forms are built once per table and kept beside it for the life of the
// process, like the tables themselves.
template <class Form>
const Form& CachedForm(const TContributorTable& table, std::unique_ptr<Form> (*make)(const TContributorTable&)) {
  static std::mutex lock;
  static auto* cache = new std::map<const TContributorTable*, std::unique_ptr<Form>>;  // never freed
  const std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<Form>& form = (*cache)[&table];
  if (!form) form = make(table);
  return *form;
}

// Memory a pass works in, kept per calling thread and reused by the next
// pass: it only grows (up to what the largest picture needed), and nothing
// in it is cleared, as every byte is written before it is read.
class Buffer {
 public:
  std::uint8_t* Get(std::size_t size) {
    // A buffer far larger than needed, after an outsized picture, is given back.
    if (size > capacity_ || (capacity_ > (std::size_t{64} << 20) && capacity_ > 4 * size)) {
      data_.reset();
      capacity_ = 0;
      data_.reset(new std::uint8_t[size]);
      capacity_ = size;
    }
    return data_.get();
  }
  std::uint8_t* Data() const { return data_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

struct Scratch {
  Buffer pairRows, channelRow, ring, targetRow;
  std::vector<std::int32_t> ringRow;  // source row held by each ring slot, -1 for none
  std::vector<const std::uint8_t*> rows;
};

std::vector<std::unique_ptr<Scratch>>& ScratchOfThisThread() {
  thread_local std::vector<std::unique_ptr<Scratch>> scratch;
  return scratch;
}

// One source row (channel bytes, `bytes` of them) as its pair row: lane j
// holds byte j and byte j + 3, bytes past the row reading 0; bytes + 4 lanes.
// The source comes from memory, not from the cache, and reading it is most of
// the cost here: `ahead`, the row to be read after the next one, is fetched
// meanwhile.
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

// Two intermediate rows from their pair rows (the weights are loaded once
// for both): 4 target pixels at a time, each a vector of (blue, green, red,
// unused) sums, stored 3 bytes apart (the fourth byte is overwritten by the
// next pixel or lands in the padding). kPairs is the table's pair count when
// it is one of the usual ones (the loops then unroll completely), 0 otherwise.
template <int kSlices, bool kFullBytes, int kPairs>
void HorizontalRows(const HorizontalForm& form, const std::uint32_t* lanesA, const std::uint32_t* lanesB,
                    __m128i pixelMax, std::uint8_t* outA, std::uint8_t* outB) {
  const auto* baseA = reinterpret_cast<const std::uint8_t*>(lanesA);
  const auto* baseB = reinterpret_cast<const std::uint8_t*>(lanesB);
  const std::int32_t* offset = form.offset.data();
  const Lanes* weight = form.weight.data();
  const int pairs = kPairs > 0 ? kPairs : form.pairs;
  // Sums of two pixels at a time are narrowed to 16 bits at once, which
  // keeps the registers free for the next two.
  const auto twoPixels = [&](__m128i& wordsA, __m128i& wordsB) {
    __m128i sumsA[2], sumsB[2];
    for (int q = 0; q < 2; ++q) {
      __m128i sumA = _mm_setzero_si128(), sumB = _mm_setzero_si128();
      for (int p = 0; p < pairs; ++p) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baseA + offset[p]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baseB + offset[p]));
        for (int s = 0; s < kSlices; ++s) {
          const __m128i w = Load(weight[s]);
          sumA = _mm_add_epi32(sumA, _mm_madd_epi16(a, w));
          sumB = _mm_add_epi32(sumB, _mm_madd_epi16(b, w));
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
  for (std::int32_t i = 0; i < form.positions; i += 4) {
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
      Store4(outB + at + 3 * q, pixelsB);
      pixelsA = _mm_srli_si128(pixelsA, 4);
      pixelsB = _mm_srli_si128(pixelsB, 4);
    }
  }
}

// `bytes` channel bytes of a target row from the pairs of intermediate rows
// in rows[2p], rows[2p + 1], written to out; a last partial vector goes
// through `tail` (16 bytes), so nothing is written past the row.
template <int kSlices, bool kFullBytes>
void VerticalRow(const Lanes* weight, int pairs, const std::uint8_t* const* rows, std::size_t bytes,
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

template <class Io>
class SimdMitchellPass {
 public:
  static constexpr bool kFullBytes = Io::kMax[0] == 255 && Io::kMax[1] == 255 && Io::kMax[2] == 255;

  SimdMitchellPass(const Bitmap& source, Bitmap& target)
      : srcWidth_(source.Width()),
        srcHeight_(source.Height()),
        dstWidth_(target.Width()),
        dstHeight_(target.Height()),
        horizontal_(CachedForm(GetContributorTable(srcWidth_, dstWidth_), MakeHorizontalForm)),
        vertical_(CachedForm(GetContributorTable(srcHeight_, dstHeight_), MakeVerticalForm)),
        source_(RasterOf(source)),
        targetFirst_(target.ScanLine(0)),
        targetStride_(dstHeight_ >= 2 ? target.RowStride() : 0) {
    rowBytes_ = static_cast<std::size_t>(dstWidth_) * kChannels;
    vectorBytes_ = (rowBytes_ + 15) / 16 * 16;
    ringRows_ = vertical_.ring + 1;
    ringStride_ = (static_cast<std::size_t>(horizontal_.positions) * kChannels + 1 + 15) / 16 * 16;
    for (int lane = 0; lane < 48; ++lane) laneMax_[lane] = static_cast<std::uint8_t>(Io::kMax[lane % kChannels]);
    pixelMax_ = _mm_setr_epi8(laneMax_[0], laneMax_[1], laneMax_[2], -1, laneMax_[0], laneMax_[1], laneMax_[2], -1,
                              laneMax_[0], laneMax_[1], laneMax_[2], -1, laneMax_[0], laneMax_[1], laneMax_[2], -1);
    horizontalRows_ = horizontal_.slices == 1 ? PickHorizontal<1>(horizontal_.pairs) : PickHorizontal<2>(horizontal_.pairs);
    verticalRow_ = vertical_.slices == 1 ? VerticalRow<1, kFullBytes> : VerticalRow<2, kFullBytes>;
  }

  void Run(int threadCount) {
    const int parts = std::clamp(threadCount, 1, dstHeight_);
    // All memory is taken before any thread starts, so a thread never fails.
    std::vector<std::unique_ptr<Scratch>>& pool = ScratchOfThisThread();
    while (pool.size() < static_cast<std::size_t>(parts)) pool.push_back(std::make_unique<Scratch>());
    const auto srcBytes = static_cast<std::size_t>(srcWidth_) * kChannels;
    for (int part = 0; part < parts; ++part) {
      Scratch& scratch = *pool[static_cast<std::size_t>(part)];
      scratch.pairRows.Get(2 * PairRowBytes());
      if constexpr (Io::kBytes != kChannels || !kFullBytes) scratch.channelRow.Get(srcBytes);
      scratch.ring.Get(ringStride_ * static_cast<std::size_t>(ringRows_));
      scratch.targetRow.Get(vectorBytes_ + 16);
      scratch.ringRow.assign(static_cast<std::size_t>(ringRows_), -1);
      scratch.rows.resize(2 * static_cast<std::size_t>(vertical_.maxPairs));
    }
    RunParts(parts, [&](int part) {
      const auto [begin, end] = PartRange(dstHeight_, part, parts);
      Scratch& scratch = *pool[static_cast<std::size_t>(part)];
      for (std::int64_t j = begin; j < end; ++j) TargetRow(static_cast<std::int32_t>(j), scratch);
    });
  }

 private:
  std::size_t PairRowBytes() const { return (static_cast<std::size_t>(srcWidth_) * kChannels + 4) * sizeof(std::uint32_t); }

  std::uint8_t* RingRow(std::int32_t y, Scratch& scratch) const {
    return scratch.ring.Data() + static_cast<std::size_t>(y % ringRows_) * ringStride_;
  }

  // Source row y as a pair row in pair row `which` of the scratch.
  const std::uint32_t* PairRow(std::int32_t y, int which, Scratch& scratch) const {
    const std::uint8_t* channels = source_.Row(y);
    const std::uint8_t* ahead = source_.Row(std::min(y + 2, srcHeight_ - 1));
    if constexpr (Io::kBytes != kChannels || !kFullBytes) {
      std::uint8_t* converted = scratch.channelRow.Data();
      for (std::int32_t k = 0; k < srcWidth_; ++k) {
        std::int32_t values[kChannels];
        Io::Read(channels + static_cast<std::ptrdiff_t>(k) * Io::kBytes, values);
        for (int c = 0; c < kChannels; ++c) converted[k * kChannels + c] = static_cast<std::uint8_t>(values[c]);
      }
      channels = converted;
      ahead = converted;
    }
    auto* lanes = reinterpret_cast<std::uint32_t*>(scratch.pairRows.Data() + which * PairRowBytes());
    MakePairRow(channels, srcWidth_ * kChannels, ahead, lanes);
    return lanes;
  }

  // Intermediate row y, computed together with row y + 1 when that is
  // missing too. The ring holds one row more than any list spans, so the
  // extra row never evicts one the current list still needs.
  const std::uint8_t* IntermediateRow(std::int32_t y, Scratch& scratch) {
    std::uint8_t* row = RingRow(y, scratch);
    if (scratch.ringRow[static_cast<std::size_t>(y % ringRows_)] == y) return row;
    const std::int32_t next = std::min(y + 1, srcHeight_ - 1);
    std::uint8_t* nextRow = RingRow(next, scratch);
    const bool both = next != y && scratch.ringRow[static_cast<std::size_t>(next % ringRows_)] != next;
    const std::uint32_t* lanes = PairRow(y, 0, scratch);
    const std::uint32_t* nextLanes = both ? PairRow(next, 1, scratch) : lanes;
    if (!both) nextRow = row;
    // The padding after the last pixel is read by whole vectors later; it is
    // cleared before the pixels, which may overlap its first bytes, are written.
    for (std::uint8_t* out : {row, nextRow}) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ringStride_ - 16), _mm_setzero_si128());
    }
    horizontalRows_(horizontal_, lanes, nextLanes, pixelMax_, row, nextRow);
    scratch.ringRow[static_cast<std::size_t>(y % ringRows_)] = y;
    if (both) scratch.ringRow[static_cast<std::size_t>(next % ringRows_)] = next;
    return row;
  }

  void TargetRow(std::int32_t j, Scratch& scratch) {
    const std::int32_t first = vertical_.start[static_cast<std::size_t>(j)];
    const int pairs = vertical_.start[static_cast<std::size_t>(j) + 1] - first;
    // The rows of one list fall into distinct slots of the ring (it is as
    // long as the longest list's span), so fetching one never evicts another.
    for (int p = 0; p < pairs; ++p) {
      const auto at = static_cast<std::size_t>(first + p);
      scratch.rows[2 * static_cast<std::size_t>(p)] = IntermediateRow(vertical_.rowA[at], scratch);
      scratch.rows[2 * static_cast<std::size_t>(p) + 1] = IntermediateRow(vertical_.rowB[at], scratch);
    }
    const Lanes* weights = &vertical_.weight[static_cast<std::size_t>(first) * static_cast<std::size_t>(vertical_.slices)];
    std::uint8_t* row = targetFirst_ + j * targetStride_;
    std::uint8_t* clamped = scratch.targetRow.Data();
    if constexpr (Io::kBytes == kChannels) {
      verticalRow_(weights, pairs, scratch.rows.data(), rowBytes_, laneMax_, row, clamped);
    } else {
      verticalRow_(weights, pairs, scratch.rows.data(), rowBytes_, laneMax_, clamped, clamped + vectorBytes_);
      for (std::int32_t p = 0; p < dstWidth_; ++p) {
        const std::uint8_t* c = clamped + p * kChannels;
        const std::int32_t values[kChannels] = {c[0], c[1], c[2]};
        Io::Write(row + p * Io::kBytes, values);
      }
    }
  }

  const std::int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  const HorizontalForm& horizontal_;
  const VerticalForm& vertical_;
  Raster source_;
  std::uint8_t* targetFirst_;
  std::ptrdiff_t targetStride_;
  std::size_t rowBytes_ = 0;     // target width x channels
  std::size_t vectorBytes_ = 0;  // rowBytes_ rounded up to whole vectors
  std::int32_t ringRows_ = 1;    // rows of the ring
  std::size_t ringStride_ = 0;   // bytes per intermediate row in the ring, padding included
  std::uint8_t laneMax_[48];     // channel maximum of lane l, for l = 0..47
  __m128i pixelMax_;             // channel maxima of 4 pixels of (blue, green, red, unused)
  using HorizontalKernel = void (*)(const HorizontalForm&, const std::uint32_t*, const std::uint32_t*, __m128i,
                                    std::uint8_t*, std::uint8_t*);
  template <int kSlices>
  static HorizontalKernel PickHorizontal(int pairs) {
    switch (pairs) {
      case 2: return HorizontalRows<kSlices, kFullBytes, 2>;
      case 3: return HorizontalRows<kSlices, kFullBytes, 3>;
      case 4: return HorizontalRows<kSlices, kFullBytes, 4>;
      case 5: return HorizontalRows<kSlices, kFullBytes, 5>;
      case 9: return HorizontalRows<kSlices, kFullBytes, 9>;
      default: return HorizontalRows<kSlices, kFullBytes, 0>;
    }
  }

  HorizontalKernel horizontalRows_;
  void (*verticalRow_)(const Lanes*, int, const std::uint8_t* const*, std::size_t, const std::uint8_t*, std::uint8_t*,
                       std::uint8_t*);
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

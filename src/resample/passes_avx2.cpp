// The row code's arithmetic in AVX2, compiled with -mavx2 and run only where
// the processor has it. Its results are the SSE2 twin's, byte for byte: the
// same madd products of int16 weight slices (passes_sse2.cpp says why those
// suffice) and the same truncate-and-clamp packing, summed in another order,
// which exact int32 addition allows. Nothing here uses the standard library:
// see passes_avx2.h.
//
// The horizontal step works on the quads of the prepared table: one 16-byte
// load from a quad's column c, put in both halves of a register and
// shuffled, gives columns c and c + 1 as 16-bit pairs in the low half and
// c + 2, c + 3 in the high half (32-bit lane j of a half: one channel of
// both columns, the fourth lane unused), so one _mm256_madd_epi16 takes four
// contributors of all three channels: a list of 7 (halving) takes 2 of them
// where SSE2 takes 4. The source row needs no widening beforehand, and the
// weights, 8 bytes a quad, are widened the same way: memory, not
// arithmetic, is what the step waits for once the decoder and the encoder
// share the cache with it (32-byte weights made it 15 % slower). The
// vertical step simply takes 32 bytes at a time.

#if defined(__AVX2__)

#include <immintrin.h>

#include "resample/passes_avx2.h"

namespace quorvel::avx2 {
namespace {

constexpr int kChannels = 3;

inline __m256i Load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
inline void Store(void* at, __m256i value) { _mm256_storeu_si256(static_cast<__m256i*>(at), value); }

// Both halves: the 16-byte weight lanes of one pair.
inline __m256i Broadcast(const TWeightLanes& lanes) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lane)));
}

// The quad of the column whose first channel byte is at `at`: lane j of the
// low half holds bytes j and j + 3 as 16-bit values (-1 selects 0), of the
// high half bytes 6 + j and 9 + j.
inline __m256i QuadAt(const std::uint8_t* at) {
  const __m256i order = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, 3, -1, 6, -1,  //
                                         6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, 9, -1, 12, -1);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(bytes), order);
}

// The weights of a quad as its madd reads them: the pair of c and c + 1 in
// every lane of the low half, of c + 2 and c + 3 in the high half.
inline __m256i QuadWeightsAt(const TQuadWeights& weights) {
  const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3,  //
                                         4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7);
  std::int64_t all;
  __builtin_memcpy(&all, weights.weight, sizeof all);
  return _mm256_shuffle_epi8(_mm256_set1_epi64x(all), order);
}

// The sums of pixels i and i + 4 of a group (8 lanes each, halves still to
// be added) as [pixel i | pixel i + 4], 4 lanes each (blue, green, red,
// garbage), shifted down to channel values. Pairing pixels 4 apart keeps
// every later step within 128-bit halves, as the packing instructions work.
inline __m256i AddHalves(__m256i sumI, __m256i sumI4) {
  const __m256i low = _mm256_permute2x128_si256(sumI, sumI4, 0x20);
  const __m256i high = _mm256_permute2x128_si256(sumI, sumI4, 0x31);
  return _mm256_srai_epi32(_mm256_add_epi32(low, high), 16);
}

// AddHalves of pixels (0, 4), (1, 5), (2, 6), (3, 7), clamped, as 8 pixels
// of 3 bytes at `out`, followed by 4 bytes of anything. Packing with signed,
// then unsigned saturation is the truncate-and-clamp rule for bytes; fields
// of fewer bits then take their maximum.
template <bool kFullBytes>
inline void StorePixels(const __m256i* pixels, __m256i pixelMax, std::uint8_t* out) {
  const __m256i words01 = _mm256_packs_epi32(pixels[0], pixels[1]);  // [0 1 | 4 5]
  const __m256i words23 = _mm256_packs_epi32(pixels[2], pixels[3]);  // [2 3 | 6 7]
  __m256i bytes = _mm256_packus_epi16(words01, words23);             // [0 1 2 3 | 4 5 6 7]
  if constexpr (!kFullBytes) bytes = _mm256_min_epu8(bytes, pixelMax);
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(bytes, compact);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
}

// One group of 8 pixels of `count` quads each (kCount when above 0, which
// lets the loop over them unroll); column and weights start at the group.
template <int kSlices, bool kFullBytes, int kCount, bool kTwoRows>
[[gnu::always_inline]] inline void HorizontalGroup(int count, const std::int32_t* column, const TQuadWeights* weights,
                                                   const std::uint8_t* a, const std::uint8_t* b, __m256i pixelMax,
                                                   std::uint8_t* outA, std::uint8_t* outB) {
  if constexpr (kCount > 0) count = kCount;
  const auto sum = [&](int i, __m256i& sumA, __m256i& sumB) {
    sumA = _mm256_setzero_si256();
    sumB = _mm256_setzero_si256();
    for (int k = 0; k < count; ++k) {
      const int q = i * count + k;
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(column[q]) * kChannels;
      const __m256i valuesA = QuadAt(a + at);
      const __m256i valuesB = kTwoRows ? QuadAt(b + at) : valuesA;
      for (int s = 0; s < kSlices; ++s) {
        const __m256i w = QuadWeightsAt(weights[q * kSlices + s]);
        sumA = _mm256_add_epi32(sumA, _mm256_madd_epi16(valuesA, w));
        if constexpr (kTwoRows) sumB = _mm256_add_epi32(sumB, _mm256_madd_epi16(valuesB, w));
      }
    }
  };
  __m256i pixelsA[4], pixelsB[4];
  for (int i = 0; i < 4; ++i) {
    __m256i sumA, sumB, sumA4, sumB4;
    sum(i, sumA, sumB);
    sum(i + 4, sumA4, sumB4);
    pixelsA[i] = AddHalves(sumA, sumA4);
    if constexpr (kTwoRows) pixelsB[i] = AddHalves(sumB, sumB4);
  }
  StorePixels<kFullBytes>(pixelsA, pixelMax, outA);
  if constexpr (kTwoRows) StorePixels<kFullBytes>(pixelsB, pixelMax, outB);
}

// kQuads is the table's fewest quads per group when it is one of the usual
// ones, 0 otherwise; groups with more (at the edges, mostly) take a loop.
template <int kSlices, bool kFullBytes, int kQuads, bool kTwoRows>
void HorizontalRows(const THorizontalQuads& quads, const std::uint8_t* a, const std::uint8_t* b,
                    std::uint8_t* outA, std::uint8_t* outB) {
  // Copies, as the stores below could otherwise alias them.
  const __m256i pixelMax = Load(quads.pixelMax);
  const std::int32_t groups = quads.groups;
  const std::int32_t* groupQuads = quads.groupQuads;
  const std::size_t* groupStart = quads.groupStart;
  const std::int32_t* column = quads.column;
  const TQuadWeights* weights = quads.weights;
  for (std::int32_t g = 0; g < groups; ++g) {
    const std::size_t first = groupStart[g];
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(g) * 8 * kChannels;
    std::uint8_t* groupB = kTwoRows ? outB + at : nullptr;
    if (kQuads > 0 && groupQuads[g] == kQuads) {
      HorizontalGroup<kSlices, kFullBytes, kQuads, kTwoRows>(kQuads, column + first, weights + first * kSlices, a,
                                                             b, pixelMax, outA + at, groupB);
    } else {
      HorizontalGroup<kSlices, kFullBytes, 0, kTwoRows>(groupQuads[g], column + first, weights + first * kSlices,
                                                        a, b, pixelMax, outA + at, groupB);
    }
  }
}

template <int kSlices, bool kFullBytes, bool kTwoRows>
HorizontalKernel PickHorizontal(int fewestQuads) {
  switch (fewestQuads) {
    case 1: return HorizontalRows<kSlices, kFullBytes, 1, kTwoRows>;
    case 2: return HorizontalRows<kSlices, kFullBytes, 2, kTwoRows>;
    case 3: return HorizontalRows<kSlices, kFullBytes, 3, kTwoRows>;
    case 4: return HorizontalRows<kSlices, kFullBytes, 4, kTwoRows>;
    default: return HorizontalRows<kSlices, kFullBytes, 0, kTwoRows>;
  }
}

template <bool kFullBytes, bool kTwoRows>
HorizontalKernel PickHorizontal(int slices, int fewestQuads) {
  return slices == 1 ? PickHorizontal<1, kFullBytes, kTwoRows>(fewestQuads)
                     : PickHorizontal<2, kFullBytes, kTwoRows>(fewestQuads);
}

inline __m256i ClampToBytes(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i low = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
  const __m256i high = _mm256_packs_epi32(_mm256_srai_epi32(c, 16), _mm256_srai_epi32(d, 16));
  return _mm256_packus_epi16(low, high);
}

// The unpacking and the packing both stay within 128-bit halves, so the
// bytes come out in the order they went in.
template <int kSlices, bool kFullBytes>
void VerticalRow(const TWeightLanes* lanes, int pairs, const std::uint8_t* const* rows, std::size_t bytes,
                 const std::uint8_t* laneMax, std::uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  for (std::size_t x = 0; x < bytes; x += 32) {
    __m256i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
    for (int p = 0; p < pairs; ++p) {
      const __m256i a = Load(rows[2 * p] + x);
      const __m256i b = Load(rows[2 * p + 1] + x);
      const __m256i low = _mm256_unpacklo_epi8(a, b);
      const __m256i high = _mm256_unpackhi_epi8(a, b);
      const __m256i v0 = _mm256_unpacklo_epi8(low, zero), v1 = _mm256_unpackhi_epi8(low, zero);
      const __m256i v2 = _mm256_unpacklo_epi8(high, zero), v3 = _mm256_unpackhi_epi8(high, zero);
      for (int s = 0; s < kSlices; ++s) {
        const __m256i w = Broadcast(lanes[p * kSlices + s]);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(v0, w));
        sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(v1, w));
        sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(v2, w));
        sum3 = _mm256_add_epi32(sum3, _mm256_madd_epi16(v3, w));
      }
    }
    __m256i result = ClampToBytes(sum0, sum1, sum2, sum3);
    // Lane x + l holds channel (x + l) mod 3.
    if constexpr (!kFullBytes) result = _mm256_min_epu8(result, Load(laneMax + x % kChannels));
    if (x + 32 <= bytes) {
      Store(out + x, result);
    } else {
      std::uint8_t tail[32];
      Store(tail, result);
      for (std::size_t l = 0; l < bytes - x; ++l) out[x + l] = tail[l];
    }
  }
}

}  // namespace

// The source comes from memory, not from the cache, in the whole-raster
// passes: `ahead`, the row to be prepared after the next one, is fetched
// meanwhile.
void PrepareRow(const std::uint8_t* row, std::size_t bytes, const std::uint8_t* ahead, std::uint8_t* prepared) {
  std::size_t x = 0;
  for (; x + 64 <= bytes; x += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
    Store(prepared + x, Load(row + x));
    Store(prepared + x + 32, Load(row + x + 32));
  }
  for (; x < bytes; ++x) prepared[x] = row[x];
  for (std::size_t n = 0; n < kRowPadding; ++n) prepared[bytes + n] = 0;
}

HorizontalKernel PickHorizontal(int slices, int fewestQuads, bool fullBytes, bool twoRows) {
  if (fullBytes) {
    return twoRows ? PickHorizontal<true, true>(slices, fewestQuads) : PickHorizontal<true, false>(slices, fewestQuads);
  }
  return twoRows ? PickHorizontal<false, true>(slices, fewestQuads) : PickHorizontal<false, false>(slices, fewestQuads);
}

VerticalKernel PickVertical(int slices, bool fullBytes) {
  if (fullBytes) return slices == 1 ? VerticalRow<1, true> : VerticalRow<2, true>;
  return slices == 1 ? VerticalRow<1, false> : VerticalRow<2, false>;
}

}  // namespace quorvel::avx2

#endif  // __AVX2__

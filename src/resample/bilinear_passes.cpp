// Bilinear passes: each target pixel blends the (at most) four source pixels
// around its 16.16 position, without a half-pixel offset.
//
// Positions advance in 64-bit steps. The 32-bit form (source length << 16)
// overflows from a length of 32768 on; for shorter lengths the 64-bit steps
// and positions are the same numbers, so the results do not change, and for
// longer ones every position stays below length << 16, i.e. inside the
// source.

#include <algorithm>
#include <cstdint>

#include "resample/passes_internal.h"

namespace quorvel {
namespace {

struct Weights {
  std::uint32_t w00, w01, w10, w11;
};

// Channels are blended in place inside the pixel: bytes for 24/32 bits,
// masked fields of the word for 15/16 bits. The weights sum to 65535, so no
// field carries into the next one and no value exceeds its maximum.
struct Bytes24 {
  static constexpr int kBytes = 3;
  static void Blend(const std::uint8_t* p00, const std::uint8_t* p01, const std::uint8_t* p10,
                    const std::uint8_t* p11, const Weights& w, std::uint8_t* out) {
    for (int c = 0; c < 3; ++c) {
      out[c] = static_cast<std::uint8_t>(
          (p00[c] * w.w00 + p01[c] * w.w01 + p10[c] * w.w10 + p11[c] * w.w11) >> 16);
    }
  }
};
struct Bytes32 : Bytes24 {
  static constexpr int kBytes = 4;  // byte 3 is neither read nor written
};

template <TColorMasks kMasks>
struct Word {
  static constexpr int kBytes = 2;
  static std::uint32_t Load(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
  static void Blend(const std::uint8_t* p00, const std::uint8_t* p01, const std::uint8_t* p10,
                    const std::uint8_t* p11, const Weights& w, std::uint8_t* out) {
    const std::uint32_t c00 = Load(p00), c01 = Load(p01), c10 = Load(p10), c11 = Load(p11);
    std::uint32_t word = 0;
    for (const std::uint32_t mask : {kMasks.blue, kMasks.green, kMasks.red}) {
      // Unsigned: the red sum of the 5-6-5 layout can exceed 2^31.
      const std::uint32_t sum = (c00 & mask) * w.w00 + (c01 & mask) * w.w01 +
                                (c10 & mask) * w.w10 + (c11 & mask) * w.w11;
      word |= (sum >> 16) & mask;
    }
    out[0] = static_cast<std::uint8_t>(word);
    out[1] = static_cast<std::uint8_t>(word >> 8);
  }
};
using Word15 = Word<kMasks555>;
using Word16 = Word<kMasks565>;

template <class Pixel>
void Pass(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget) {
  const bool alpha = alphaMask != nullptr && alphaTarget != nullptr;
  const std::int64_t srcWidth = source.Width(), srcHeight = source.Height();
  const std::int32_t dstWidth = target.Width(), dstHeight = target.Height();
  const std::uint64_t stepX = static_cast<std::uint64_t>((srcWidth << 16) / dstWidth);
  const std::uint64_t stepY = static_cast<std::uint64_t>((srcHeight << 16) / dstHeight);

  const std::uint8_t* srcFirst = source.ScanLine(0);
  const std::ptrdiff_t srcStride = srcHeight >= 2 ? source.RowStride() : 0;
  std::uint8_t* dstFirst = target.ScanLine(0);
  const std::ptrdiff_t dstStride = dstHeight >= 2 ? target.RowStride() : 0;
  const std::uint8_t* maskFirst = alpha ? alphaMask->ScanLine(0) : nullptr;
  const std::ptrdiff_t maskStride = alpha && srcHeight >= 2 ? alphaMask->RowStride() : 0;
  std::uint8_t* maskDstFirst = alpha ? alphaTarget->ScanLine(0) : nullptr;
  const std::ptrdiff_t maskDstStride = alpha && dstHeight >= 2 ? alphaTarget->RowStride() : 0;

  std::uint64_t posY = 0;
  for (std::int32_t j = 0; j < dstHeight; ++j, posY += stepY) {
    const std::int64_t y0 = std::min(static_cast<std::int64_t>(posY >> 16), srcHeight - 1);
    const std::int64_t y1 = y0 < srcHeight - 1 ? y0 + 1 : y0;
    const std::uint32_t fy = static_cast<std::uint32_t>(posY & 0xFFFF);
    const std::uint32_t gy = 65535 - fy;
    const std::uint8_t* row0 = srcFirst + y0 * srcStride;
    const std::uint8_t* row1 = srcFirst + y1 * srcStride;
    std::uint8_t* out = dstFirst + j * dstStride;
    const std::uint8_t* mask0 = alpha ? maskFirst + y0 * maskStride : nullptr;
    const std::uint8_t* mask1 = alpha ? maskFirst + y1 * maskStride : nullptr;

    std::uint64_t posX = 0;
    for (std::int32_t i = 0; i < dstWidth; ++i, posX += stepX) {
      const std::int64_t x0 = std::min(static_cast<std::int64_t>(posX >> 16), srcWidth - 1);
      const std::int64_t x1 = x0 < srcWidth - 1 ? x0 + 1 : x0;
      const std::uint32_t fx = static_cast<std::uint32_t>(posX & 0xFFFF);
      Weights w;
      w.w01 = (gy * fx) >> 16;
      w.w00 = gy - w.w01;
      w.w11 = (fy * fx) >> 16;
      w.w10 = fy - w.w11;
      if (alpha) {
        w.w00 = ((256 - mask0[x0]) * w.w00) >> 8;
        w.w01 = ((256 - mask0[x1]) * w.w01) >> 8;
        w.w10 = ((256 - mask1[x0]) * w.w10) >> 8;
        w.w11 = ((256 - mask1[x1]) * w.w11) >> 8;
        maskDstFirst[j * maskDstStride + i] =
            static_cast<std::uint8_t>(255 - ((w.w00 + w.w01 + w.w10 + w.w11) >> 8));
      }
      Pixel::Blend(row0 + x0 * Pixel::kBytes, row0 + x1 * Pixel::kBytes, row1 + x0 * Pixel::kBytes,
                   row1 + x1 * Pixel::kBytes, w, out + static_cast<std::ptrdiff_t>(i) * Pixel::kBytes);
    }
  }
}

}  // namespace

void BilinearPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass<Word15>(source, target, alphaMask, alphaTarget);
}
void BilinearPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass<Word16>(source, target, alphaMask, alphaTarget);
}
void BilinearPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass<Bytes24>(source, target, alphaMask, alphaTarget);
}
void BilinearPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass<Bytes32>(source, target, alphaMask, alphaTarget);
}

}  // namespace quorvel

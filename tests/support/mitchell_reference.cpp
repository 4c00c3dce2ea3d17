/*
 * Resamples a bitmap in two weighted steps, with an optional transparency mask of one byte per
 * pixel. The four entry points only pick a Layout; Pass does the work for each of them. For each
 * target column it sums weighted source pixels along every source row into a column buffer, then
 * sums that buffer down to the target pixels. Channel reads, Clamp scales and Store writes in both
 * steps, since a buffer entry is laid out like a pixel. The buffer is overwritten for each target
 * column, so the first step must finish before the second reads it.
 */
#include "support/mitchell_reference.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "resample/contributors.h"

// Slow by design (see the header); do not optimise.

namespace quorvel::reference {
namespace {

// How one pass reads and stores a pixel. Channels 0, 1, 2 are blue, green
// and red: bytes 0..2 of 24/32-bit pixels, the word's fields otherwise.
struct Layout {
  int bytesPerPixel;
  bool word;         // a 16-bit word with the fields below
  int shift[3];
  // Both the mask that isolates a word's field and the upper limit for Clamp; the byte formats use
  // it only as the limit.
  std::int32_t max[3];
};
constexpr Layout kLayout15{2, true, {0, 5, 10}, {31, 31, 31}};
constexpr Layout kLayout16{2, true, {0, 5, 11}, {31, 63, 31}};
constexpr Layout kLayout24{3, false, {0, 0, 0}, {255, 255, 255}};
constexpr Layout kLayout32{4, false, {0, 0, 0}, {255, 255, 255}};

// Weights are fixed point with 65536 as one, and the fraction is dropped: 255 at weight 32768 sums
// to 8355840 and gives 127. Sums outside the range are cut here because Store would let them spill
// into the next field of a word or wrap in a byte.
std::int32_t Clamp(std::int32_t sum, std::int32_t max) {
  if (sum < 0) return 0;
  if (sum > max * 65536) return max;
  return sum >> 16;
}

// The mask runs from 0 for opaque to 255, so the summed opacity is inverted: 32768 gives 255 - 128
// = 127. A full 65536 needs the upper branch, as 255 - 256 would wrap to 255.
std::uint8_t Transparency(std::int32_t alphaSum) {
  if (alphaSum < 0) return 255;
  if (alphaSum > 65280) return 0;
  return static_cast<std::uint8_t>(255 - (alphaSum >> 8));
}

// Reads channel c of the pixel (or column entry) at p.
std::int32_t Channel(const Layout& layout, const std::uint8_t* p, int c) {
  if (layout.word) {
    const std::uint32_t word = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    return static_cast<std::int32_t>((word >> layout.shift[c]) & static_cast<std::uint32_t>(layout.max[c]));
  }
  return p[c];
}

// Stores three clamped channels as a pixel (or column entry) at p.
void Store(const Layout& layout, std::uint8_t* p, const std::int32_t* values) {
  if (layout.word) {
    std::uint32_t word = 0;
    for (int c = 0; c < 3; ++c) word |= static_cast<std::uint32_t>(values[c]) << layout.shift[c];
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
  } else {
    // The fourth byte of a 32-bit target pixel is not written and keeps what it held.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(values[c]);
  }
}

struct Rows {
  const std::uint8_t* first;
  std::ptrdiff_t stride;
};
Rows RowsOf(const Bitmap& bitmap) {
  // A single row has no second one to step to, so its stride is 0.
  return {bitmap.ScanLine(0), bitmap.Height() >= 2 ? bitmap.RowStride() : 0};
}

void Pass(const Layout& layout, const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
          Bitmap* alphaTarget) {
  // A mask without a target for it, or the reverse, is ignored. When both are given, they must
  // cover the source and the target.
  const bool alpha = alphaMask != nullptr && alphaTarget != nullptr;
  const std::int32_t srcWidth = source.Width(), srcHeight = source.Height();
  const std::int32_t dstWidth = target.Width(), dstHeight = target.Height();
  const auto horizontalTable = GetContributorTable(srcWidth, dstWidth);
  const auto verticalTable = GetContributorTable(srcHeight, dstHeight);
  const TContributorTable& horizontal = *horizontalTable;
  const TContributorTable& vertical = *verticalTable;

  // Column entries are 4 bytes for the byte formats, one word otherwise,
  // followed by the alpha column.
  const int entryBytes = layout.word ? 2 : 4;
  // For 100 source rows a word format takes 300 bytes, with the alpha column starting at 200.
  std::vector<std::uint8_t> columnBuffer(static_cast<std::size_t>(srcHeight) * (entryBytes + 1), 0);
  std::uint8_t* column = columnBuffer.data();
  std::uint8_t* alphaColumn = column + static_cast<std::size_t>(srcHeight) * entryBytes;

  const Rows src = RowsOf(source);
  const Rows dst = RowsOf(target);
  Rows mask{}, maskDst{};
  if (alpha) {
    mask = RowsOf(*alphaMask);
    maskDst = RowsOf(*alphaTarget);
  }
  std::uint8_t* dstFirst = target.ScanLine(0);
  std::uint8_t* maskDstFirst = alpha ? alphaTarget->ScanLine(0) : nullptr;

  for (std::int32_t i = 0; i < dstWidth; ++i) {
    const TContributorList& hList = horizontal[static_cast<std::size_t>(i)];
    for (std::int32_t y = 0; y < srcHeight; ++y) {
      const std::uint8_t* row = src.first + y * src.stride;
      std::int32_t sums[3] = {0, 0, 0};
      std::int32_t alphaSum = 0;
      // LastIndex is inclusive: at -1 nothing is summed, and the result is black and, with masks,
      // 255.
      for (std::int32_t n = 0; n <= hList.LastIndex; ++n) {
        const TContributor& contributor = hList.Items[static_cast<std::size_t>(n)];
        std::int32_t weight = contributor.Weight;
        if (alpha) {
          const std::int32_t a = mask.first[y * mask.stride + contributor.SourceIndex];
          // Mask 0 keeps the whole weight, 255 leaves 1/256 of it. The division rounds towards
          // zero, so -100 / 256 is 0 where a shift would give -1.
          weight = ((256 - a) * weight) / 256;
          alphaSum += weight;
        }
        const std::uint8_t* pixel = row + contributor.SourceIndex * layout.bytesPerPixel;
        for (int c = 0; c < 3; ++c) sums[c] += weight * Channel(layout, pixel, c);
      }
      std::int32_t values[3];
      for (int c = 0; c < 3; ++c) values[c] = Clamp(sums[c], layout.max[c]);
      Store(layout, column + y * entryBytes, values);
      if (alpha) alphaColumn[y] = Transparency(alphaSum);
    }

    for (std::int32_t j = 0; j < dstHeight; ++j) {
      const TContributorList& vList = vertical[static_cast<std::size_t>(j)];
      std::int32_t sums[3] = {0, 0, 0};
      std::int32_t alphaSum = 0;
      for (std::int32_t n = 0; n <= vList.LastIndex; ++n) {
        const TContributor& contributor = vList.Items[static_cast<std::size_t>(n)];
        std::int32_t weight = contributor.Weight;
        if (alpha) {
          weight = ((256 - alphaColumn[contributor.SourceIndex]) * weight) / 256;
          alphaSum += weight;
        }
        const std::uint8_t* entry = column + contributor.SourceIndex * entryBytes;
        for (int c = 0; c < 3; ++c) sums[c] += weight * Channel(layout, entry, c);
      }
      std::int32_t values[3];
      for (int c = 0; c < 3; ++c) values[c] = Clamp(sums[c], layout.max[c]);
      // Later columns still read the source, so the target must not share its pixels.
      Store(layout, dstFirst + j * dst.stride + i * layout.bytesPerPixel, values);
      if (alpha) maskDstFirst[j * maskDst.stride + i] = Transparency(alphaSum);
    }
  }
}

}  // namespace

// The pixel format is not checked here or in Pass: source and target must both already have the
// layout chosen.
void MitchellPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass(kLayout15, source, target, alphaMask, alphaTarget);
}
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass(kLayout16, source, target, alphaMask, alphaTarget);
}
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass(kLayout24, source, target, alphaMask, alphaTarget);
}
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget) {
  Pass(kLayout32, source, target, alphaMask, alphaTarget);
}

}  // namespace quorvel::reference

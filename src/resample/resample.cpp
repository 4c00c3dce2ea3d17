#include "resample/resample.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/errors.h"
#include "resample/passes_internal.h"

namespace quorvel {
namespace {

bool IsPaletteOrDevice(TPixelFormat format) {
  return format == TPixelFormat::pfDevice || format == TPixelFormat::pf1bit ||
         format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit;
}

// An alpha mask is used only when it is 8-bit and of the picture's size.
bool MaskFits(const Bitmap* mask, const Bitmap& picture) {
  return mask != nullptr && mask->PixelFormat() == TPixelFormat::pf8bit &&
         mask->Width() == picture.Width() && mask->Height() == picture.Height();
}

// Index value x of a row of a 1- or 4-bit raster (most significant first).
unsigned ReadBits(const std::uint8_t* row, std::int64_t x, int bits) {
  const std::int64_t bit = x * bits;
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}
void WriteBits(std::uint8_t* row, std::int64_t x, int bits, unsigned value) {
  const std::int64_t bit = x * bits;
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// Nearest-neighbour stretched draw of the whole source into the whole
// target: every target pixel takes the source pixel under its centre. A
// source of another format is converted to the target's first (on a copy).
void StretchDraw(const Bitmap& source, Bitmap& target) {
  if (source.Empty() || target.Empty()) return;
  const Bitmap* from = &source;
  Bitmap converted;
  const bool sameLayout = source.PixelFormat() == target.PixelFormat() ||
                          (QueryBitDepth(source) == 15 && QueryBitDepth(target) == 15);
  if (!sameLayout) {
    converted = source;
    converted.SetPixelFormat(target.PixelFormat());
    from = &converted;
  }
  if (!from->Palette().empty()) target.SetPalette(from->Palette());

  const std::int64_t srcWidth = from->Width(), srcHeight = from->Height();
  const std::int64_t dstWidth = target.Width(), dstHeight = target.Height();
  std::vector<std::int64_t> columns(static_cast<std::size_t>(dstWidth));
  for (std::int64_t i = 0; i < dstWidth; ++i) {
    columns[static_cast<std::size_t>(i)] = (2 * i + 1) * srcWidth / (2 * dstWidth);
  }
  const int bits = target.BitsPerPixel();
  const std::size_t bytes = static_cast<std::size_t>(bits / 8);
  for (std::int64_t j = 0; j < dstHeight; ++j) {
    const std::uint8_t* in = from->ScanLine(static_cast<std::int32_t>((2 * j + 1) * srcHeight / (2 * dstHeight)));
    std::uint8_t* out = target.ScanLine(static_cast<std::int32_t>(j));
    for (std::int64_t i = 0; i < dstWidth; ++i) {
      const std::int64_t x = columns[static_cast<std::size_t>(i)];
      if (bits >= 8) {
        std::memcpy(out + i * static_cast<std::int64_t>(bytes), in + x * static_cast<std::int64_t>(bytes), bytes);
      } else {
        WriteBits(out, i, bits, ReadBits(in, x, bits));
      }
    }
  }
}

using PassFunction = void (*)(const Bitmap&, Bitmap&, const Bitmap*, Bitmap*);

void RunFilter(Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
               TResampleMode mode, int threadCount, TResampleScratch* scratch) {
  TPixelFormat format;
  PassFunction bilinear;
  void (*mitchell)(const Bitmap&, Bitmap&, const Bitmap*, Bitmap*, int, TResampleScratch*);
  switch (QueryBitDepth(target)) {
    case 15: format = TPixelFormat::pf15bit; bilinear = BilinearPass15; mitchell = MitchellPass15; break;
    case 16: format = TPixelFormat::pf16bit; bilinear = BilinearPass16; mitchell = MitchellPass16; break;
    case 24: format = TPixelFormat::pf24bit; bilinear = BilinearPass24; mitchell = MitchellPass24; break;
    case 32: format = TPixelFormat::pf32bit; bilinear = BilinearPass32; mitchell = MitchellPass32; break;
    default: return;  // no pass for this format
  }
  Bitmap* sources[] = {&source};
  if (!ForcePixelFormat(sources, 0, format)) return;
  if (mode == TResampleMode::rmBilinear) {
    bilinear(source, target, alphaMask, alphaTarget);
  } else {
    mitchell(source, target, alphaMask, alphaTarget, threadCount, scratch);
  }
}

}  // namespace

void ResampleInto(Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                  TResampleMode mode, int threadCount, TResampleScratch* scratch) try {
  const bool useMask = alphaTarget != nullptr && MaskFits(alphaMask, source);
  // The resized mask is built apart, so that a caller passing the mask as
  // its own target still has it to read from.
  Bitmap resizedMask;
  if (useMask) {
    resizedMask.SetPixelFormat(TPixelFormat::pf8bit);
    resizedMask.SetSize(target.Width(), target.Height());
  }
  const Bitmap* mask = useMask ? alphaMask : nullptr;
  Bitmap* maskTarget = useMask ? &resizedMask : nullptr;

  // Without pixels on either side there is nothing to read or to write; a
  // target of an empty source keeps its fresh pixels.
  if (!source.Empty() && !target.Empty()) {
    switch (mode) {
      case TResampleMode::rmStretchDraw:
        StretchDraw(source, target);
        // The mask follows the colours, so it stays in register with them.
        if (useMask) StretchDraw(*alphaMask, resizedMask);
        break;
      case TResampleMode::rmBilinear:
      case TResampleMode::rmMitchell:
        RunFilter(source, target, mask, maskTarget, mode, threadCount, scratch);
        break;
    }
  }
  if (useMask) *alphaTarget = std::move(resizedMask);
} catch (const std::bad_alloc&) {
  throw EOutOfMemory();
}

void ResizeBitmapInPlace(Bitmap& bitmap, Bitmap* alphaMask, std::int32_t newWidth,
                         std::int32_t newHeight, TResampleMode mode, int threadCount,
                         TResampleScratch* scratch) try {
  RefuseNegativeSides(newWidth, newHeight);
  // No pass reads palette or device-dependent pixels: such a picture is
  // resampled as a 24-bit copy and comes back 24-bit.
  Bitmap trueColour;
  Bitmap* source = &bitmap;
  if (IsPaletteOrDevice(bitmap.PixelFormat())) {
    trueColour = bitmap;
    trueColour.SetPixelFormat(TPixelFormat::pf24bit);
    source = &trueColour;
  }

  Bitmap target;
  // A custom raster that is not 5-5-5 fails here with "Ungültiges
  // Pixel-Format", before anything of the caller's has changed.
  target.SetPixelFormat(QueryBitDepth(*source) == 15 ? TPixelFormat::pf15bit : source->PixelFormat());
  target.SetSize(newWidth, newHeight);

  const bool useMask = MaskFits(alphaMask, bitmap);
  Bitmap alphaTarget;
  ResampleInto(*source, target, useMask ? alphaMask : nullptr, useMask ? &alphaTarget : nullptr, mode,
               threadCount, scratch);
  // Moves cannot fail, so the caller's objects change together or not at all.
  bitmap = std::move(target);
  if (useMask) *alphaMask = std::move(alphaTarget);
} catch (const std::bad_alloc&) {
  throw EOutOfMemory();
}

}  // namespace quorvel

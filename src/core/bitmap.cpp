/*
 * Keeps a raster's pixel memory in step with its size, format and row order. Width and format
 * together decide the row length, so code that changes them stores the fields first and then calls
 * Reallocate, which sizes the buffer from them. Format conversion goes row by row through 8-bit
 * red, green and blue: DecodeRow unpacks a source row and EncodeRow packs it into a direct-colour
 * format. ScanLine turns a picture row into an address, so its callers need not know whether
 * memory runs top-down or bottom-up.
 */
#include "core/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "core/channel_scale.h"
#include "core/errors.h"
#include "core/messages.h"

namespace quorvel {
namespace {

constexpr TColorMasks kMasks32{0x00FF0000, 0x0000FF00, 0x000000FF};

[[noreturn]] void ThrowInvalidPixelFormat() {
  throw EInvalidGraphicOperation(MessageText(TMessage::msInvalidPixelFormat));
}

// Bits a pixel takes in memory, not bits of colour: pf15bit takes 16. customBitCount matters for
// pfCustom alone.
int BitsOf(TPixelFormat format, int customBitCount) {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice: return 32;
    case TPixelFormat::pfCustom: return customBitCount;
  }
  return 32;
}

bool IsPaletteFormat(TPixelFormat format) {
  return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
         format == TPixelFormat::pf8bit;
}

struct Rgb {
  std::uint8_t red, green, blue;
};

// The channel of mask in pixel, as 8 bits.
std::uint8_t ByMask(std::uint32_t pixel, std::uint32_t mask) {
  // An absent channel reads as 0. Without this test countr_zero would give 32, and shifting a
  // 32-bit value by 32 is undefined.
  if (mask == 0) return 0;
  // Moves the channel down to bit 0; popcount is its width only if the mask's bits are adjacent.
  // Green of 5-6-5 in pixel 0x07E0 gives 63 of 6 bits, which widens to 255.
  const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return bits <= 8 ? RepeatChannelTo8Bits(value, bits) : ScaleChannelTo8Bits(value, bits);
}

// The colour of every pixel of one row.
void DecodeRow(const std::uint8_t* row, int width, TPixelFormat format, int bitCount,
               const TColorMasks& masks, const std::vector<TPaletteEntry>& palette, Rgb* out) {
  // A palette may hold fewer entries than the index can name; an index past its end gives black
  // instead of reading beyond the vector.
  auto lookup = [&palette](unsigned index) {
    if (index >= palette.size()) return Rgb{0, 0, 0};
    const TPaletteEntry& entry = palette[index];
    return Rgb{entry.red, entry.green, entry.blue};
  };
  for (int x = 0; x < width; ++x) {
    switch (format) {
      // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
      case TPixelFormat::pf1bit: out[x] = lookup((row[x >> 3] >> (7 - (x & 7))) & 1); break;
      // An even x takes the high half of the byte, an odd x the low half.
      case TPixelFormat::pf4bit: out[x] = lookup((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
      case TPixelFormat::pf8bit: out[x] = lookup(row[x]); break;
      case TPixelFormat::pf15bit:
      case TPixelFormat::pf16bit:
      case TPixelFormat::pfCustom: {
        std::uint32_t pixel = 0;
        // pf15bit and pf16bit arrive here with 16 bits; only pfCustom can also have 32.
        if (bitCount == 16) {
          pixel = static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
        } else {
          std::memcpy(&pixel, row + 4 * x, 4);  // little-endian hosts only, as the formats are
        }
        out[x] = Rgb{ByMask(pixel, masks.red), ByMask(pixel, masks.green), ByMask(pixel, masks.blue)};
        break;
      }
      case TPixelFormat::pf24bit: out[x] = Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}; break;
      case TPixelFormat::pf32bit:
      case TPixelFormat::pfDevice: out[x] = Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]}; break;
    }
  }
}

// The top bits of an 8-bit channel, in the field of mask (of at most 8 bits).
std::uint32_t Narrow(std::uint8_t value, std::uint32_t mask) {
  // Green 200 in 5-6-5 loses its 2 low bits (200 >> 2 = 50) and moves up 5, giving 0x0640. A mask
  // wider than 8 bits would make the first shift negative.
  return (std::uint32_t{value} >> (8 - std::popcount(mask))) << std::countr_zero(mask);
}

// Stores colours into a row of a direct-colour format; narrower channels
// keep their top bits.
void EncodeRow(const Rgb* in, int width, TPixelFormat format, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const Rgb c = in[x];
    switch (format) {
      case TPixelFormat::pf15bit:
      case TPixelFormat::pf16bit: {
        const TColorMasks& masks = format == TPixelFormat::pf15bit ? kMasks555 : kMasks565;
        const std::uint32_t word = Narrow(c.red, masks.red) | Narrow(c.green, masks.green) | Narrow(c.blue, masks.blue);
        // Writing the low byte first fixes the memory order without relying on the host's.
        row[2 * x] = static_cast<std::uint8_t>(word);
        row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
        break;
      }
      case TPixelFormat::pf24bit:
        row[3 * x] = c.blue;
        row[3 * x + 1] = c.green;
        row[3 * x + 2] = c.red;
        break;
      default:  // pf32bit, pfDevice
        row[4 * x] = c.blue;
        row[4 * x + 1] = c.green;
        row[4 * x + 2] = c.red;
        // The source's fourth byte does not pass through Rgb, so it is set to 255, the value
        // Reallocate gives a fresh raster.
        row[4 * x + 3] = 255;
        break;
    }
  }
}

}  // namespace

// The format must come first: while the raster is empty SetPixelFormat merely records it. After
// SetSize it would try to convert, and a palette format would throw.
Bitmap::Bitmap(std::int32_t width, std::int32_t height, TPixelFormat format) {
  SetPixelFormat(format);
  SetSize(width, height);
}

void RefuseNegativeSides(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) {
    throw EInvalidGraphicOperation("Invalid picture size " + std::to_string(width) + " x " +
                                   std::to_string(height) + ": sides must not be negative");
  }
}

void Bitmap::CheckSize(std::int32_t width, std::int32_t height) {
  RefuseNegativeSides(width, height);
  // Widened before multiplying, since 65536 x 65536 would overflow 32 bits. A zero side passes
  // whatever the other side is.
  if (static_cast<std::int64_t>(width) * height > kMaxPixels) {
    throw EOutOfResources();
  }
}

void Bitmap::SetSize(std::int32_t width, std::int32_t height) {
  CheckSize(width, height);
  width_ = width;
  height_ = height;
  Reallocate();
}

void Bitmap::SetSizeForOverwrite(std::int32_t width, std::int32_t height) {
  CheckSize(width, height);
  width_ = width;
  height_ = height;
  Reallocate(false);
}

void Bitmap::ResetForOverwrite(std::int32_t width, std::int32_t height, TPixelFormat format) {
  // Refused because this call carries no bit count or masks to describe such a raster.
  if (format == TPixelFormat::pfCustom) ThrowInvalidPixelFormat();
  Reset(width, height, format, 0, {}, false, {});
}

void Bitmap::ResetForOverwriteLike(const Bitmap& other, std::int32_t width, std::int32_t height) {
  // Reset takes the masks and the palette by value, so they are copied before any field changes
  // and other may be this very raster.
  Reset(width, height, other.format_, other.customBitCount_, other.customMasks_, other.topDown_, other.palette_);
}

void Bitmap::Reset(std::int32_t width, std::int32_t height, TPixelFormat format, int customBitCount,
                   TColorMasks customMasks, bool topDown, std::vector<TPaletteEntry> palette) {
  // Checked before the first field changes, so a refused size leaves the raster as it was. A
  // failed allocation in Reallocate comes later and leaves it empty, with the new format.
  CheckSize(width, height);
  format_ = format;
  customBitCount_ = customBitCount;
  customMasks_ = customMasks;
  topDown_ = topDown;
  palette_ = std::move(palette);
  width_ = width;
  height_ = height;
  Reallocate(false);
}

// Sizes the buffer from width_, height_ and the format fields, which must already hold their new
// values. With fill each byte becomes 0xFF, padding included; without it only the padding is given
// a value.
void Bitmap::Reallocate(bool fill) {
  const std::size_t rowBytes = RowBytes();
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(height_);
  try {
    if (fill) {
      pixels_.assign(bytes, 0xFF);
      return;
    }
    // The vector's allocator default-initialises, so bytes gained here are indeterminate, and
    // bytes within the old size keep their old contents.
    pixels_.resize(bytes);
  } catch (const std::bad_alloc&) {
    // With both sides 0 the raster counts as empty and ScanLine refuses every row, so the sides
    // never promise more memory than there is.
    width_ = 0;
    height_ = 0;
    pixels_.clear();
    throw EOutOfResources();
  }
  // The padding is never written by anyone; clear it so that copies and
  // files made of whole rows hold no stale memory.
  const std::size_t used = static_cast<std::size_t>((static_cast<std::int64_t>(width_) * BitsPerPixel() + 7) / 8);
  // A 1-bit row of 10 pixels uses 2 of its 4 bytes, so bytes 2 and 3 are cleared; a 32-bit row has
  // no padding and leaves here.
  if (used == rowBytes) return;
  for (std::size_t row = 0; row < static_cast<std::size_t>(height_); ++row) {
    std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(row * rowBytes + used),
              pixels_.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes), std::uint8_t{0});
  }
}

int Bitmap::BitsPerPixel() const { return BitsOf(format_, customBitCount_); }

std::size_t Bitmap::RowBytes() const {
  // Five 24-bit pixels are 120 bits: (120 + 31) / 32 = 4 words, or 16 bytes. The product is taken
  // in 64 bits because a wide row's bit count can exceed 32.
  return static_cast<std::size_t>((static_cast<std::int64_t>(width_) * BitsPerPixel() + 31) / 32 * 4);
}

void Bitmap::SetPixelFormat(TPixelFormat format) {
  // Tested before the refusals below, so asking a palette or custom raster for the format it
  // already has succeeds.
  if (format == format_) return;
  if (format == TPixelFormat::pfCustom) ThrowInvalidPixelFormat();
  if (Empty()) {
    // Nothing to convert: the format only decides what the next size holds.
    format_ = format;
    // Moving between palette formats keeps the palette; a direct-colour format drops it.
    if (!IsPaletteFormat(format)) palette_.clear();
    Reallocate();
    return;
  }
  if (IsPaletteFormat(format)) ThrowInvalidPixelFormat();

  // The result is built in a second raster and moved in at the end, so running out of memory on
  // the way leaves this one untouched. Both rasters exist until then.
  Bitmap converted;
  converted.format_ = format;
  converted.topDown_ = topDown_;
  converted.width_ = width_;
  converted.height_ = height_;
  converted.Reallocate();
  const std::optional<TDibDescription> dib = DibDescription();
  // Not being empty, the raster lacks a description only as pfDevice, which DecodeRow reads by
  // byte position without the masks.
  const TColorMasks masks = dib ? dib->masks : kMasks32;
  std::vector<Rgb> colours(static_cast<std::size_t>(width_));
  for (std::int32_t y = 0; y < height_; ++y) {
    // Both sides address rows by picture position, and converted has the same row order, so the
    // picture keeps its orientation.
    DecodeRow(ScanLine(y), width_, format_, BitsPerPixel(), masks, palette_, colours.data());
    EncodeRow(colours.data(), width_, format, converted.ScanLine(y));
  }
  *this = std::move(converted);
}

void Bitmap::SetCustomFormat(int bitCount, TColorMasks masks) {
  // DecodeRow reads a custom pixel as either 2 or 4 bytes, so no other width is accepted. The
  // check precedes all changes.
  if (bitCount != 16 && bitCount != 32) ThrowInvalidPixelFormat();
  format_ = TPixelFormat::pfCustom;
  customBitCount_ = bitCount;
  customMasks_ = masks;
  palette_.clear();
  Reallocate();
}

std::optional<TDibDescription> Bitmap::DibDescription() const {
  if (Empty() || format_ == TPixelFormat::pfDevice) return std::nullopt;
  TDibDescription dib;
  dib.bitCount = BitsPerPixel();
  switch (format_) {
    case TPixelFormat::pf15bit: dib.masks = kMasks555; break;
    case TPixelFormat::pf16bit: dib.masks = kMasks565; break;
    case TPixelFormat::pf24bit:
    case TPixelFormat::pf32bit: dib.masks = kMasks32; break;
    case TPixelFormat::pfCustom: dib.masks = customMasks_; break;
    // Palette formats keep zero masks, as their colours come from the palette.
    default: break;
  }
  return dib;
}

void Bitmap::SetTopDown(bool topDown) {
  if (topDown == topDown_) return;
  topDown_ = topDown;
  // The picture stays; only the memory order of its rows turns round.
  const std::size_t rowBytes = RowBytes();
  if (rowBytes == 0) return;
  // Swaps rows from both ends inwards: with 5 rows, 0 with 4 and 1 with 3, while row 2 stays. A
  // height of 0 or 1 swaps nothing.
  for (std::int32_t top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels_.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                     pixels_.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                     pixels_.begin() + static_cast<std::ptrdiff_t>(bottom * rowBytes));
  }
}

std::uint8_t* Bitmap::ScanLine(std::int32_t y) {
  // Shares the range check and address arithmetic of the const overload. Dropping const is valid
  // because this object is not const here.
  return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(y));
}

const std::uint8_t* Bitmap::ScanLine(std::int32_t y) const {
  // A raster of width 0 has rows but no bytes to point at, so it is refused for every y.
  if (y < 0 || y >= height_ || width_ == 0) {
    throw EInvalidGraphicOperation(MessageText(TMessage::msScanLineOutOfRange));
  }
  // Bottom-up, row 0 of a 4-row picture is memory row 3.
  const std::size_t memoryRow = topDown_ ? static_cast<std::size_t>(y)
                                         : static_cast<std::size_t>(height_ - 1 - y);
  return pixels_.data() + memoryRow * RowBytes();
}

std::ptrdiff_t Bitmap::RowStride() const {
  // Made signed before it is negated; an unsigned size would wrap round to a huge value.
  const auto rowBytes = static_cast<std::ptrdiff_t>(RowBytes());
  return topDown_ ? rowBytes : -rowBytes;
}

int QueryBitDepth(const Bitmap& bitmap) {
  const std::optional<TDibDescription> dib = bitmap.DibDescription();
  if (!dib) return 0;
  // The masks are looked at for 16 bits alone, so a 32-bit custom raster reports 32 whatever its
  // masks.
  if (dib->bitCount != 16) return dib->bitCount;
  if (dib->masks == kMasks555) return 15;
  if (dib->masks == kMasks565) return 16;
  return 0;
}

namespace {
// A custom raster with the 5-5-5 masks passes as pf15bit. One with the 5-6-5 masks does not pass
// as pf16bit and gets converted.
bool HasFormat(const Bitmap& bitmap, TPixelFormat format) {
  return bitmap.PixelFormat() == format ||
         (format == TPixelFormat::pf15bit && QueryBitDepth(bitmap) == 15);
}
}  // namespace

bool ForcePixelFormat(Bitmap* const* bitmaps, int lastIndex, TPixelFormat format) {
  // A lastIndex of -1 means no bitmaps and gives true. If a conversion throws, the bitmaps before
  // it stay converted.
  for (int i = 0; i <= lastIndex; ++i) {
    Bitmap& bitmap = *bitmaps[i];
    if (HasFormat(bitmap, format)) continue;
    bitmap.SetPixelFormat(format);
    if (!HasFormat(bitmap, format)) return false;
  }
  return true;
}

void PaletteRowToBgr(const std::uint8_t* indices, std::int32_t width, const std::vector<TPaletteEntry>& palette,
                     std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    // A default entry is all zeros, hence black. out needs room for 3 * width bytes; no row
    // padding is written.
    const TPaletteEntry colour = indices[x] < palette.size() ? palette[indices[x]] : TPaletteEntry{};
    out[3 * x] = colour.blue;
    out[3 * x + 1] = colour.green;
    out[3 * x + 2] = colour.red;
  }
}

}  // namespace quorvel

#pragma once
// The in-memory raster every picture lives in: Width x Height pixels in one
// of the pixel formats below, rows addressed from the top (row 0) through a
// signed stride. Rows are padded to a multiple of 4 bytes; rows are stored
// bottom-up by default (negative stride), as device-independent bitmaps are,
// and can be stored top-down. Multi-byte pixels are little-endian; 24-bit
// pixels are blue, green, red in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel {

namespace detail {
// Leaves bytes uninitialised when a vector grows, so that a raster whose
// every byte is about to be written costs no fill (and no early page faults).
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
}  // namespace detail

enum class TPixelFormat : std::uint8_t {
  pfDevice,  // the display's own format: 32 bits here, with no device-independent description
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,   // 16-bit words, 5-5-5, bit 15 unused
  pf16bit,   // 16-bit words, 5-6-5
  pf24bit,   // blue, green, red bytes
  pf32bit,   // blue, green, red bytes and a fourth byte that is no colour
  pfCustom,  // 16 or 32 bits with explicit colour masks
};

struct TColorMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  friend bool operator==(const TColorMasks&, const TColorMasks&) = default;
};

// The masks of the two 16-bit layouts the engine resamples: pf15bit (bit 15
// belongs to no channel) and pf16bit.
inline constexpr TColorMasks kMasks555{0x7C00, 0x03E0, 0x001F};
inline constexpr TColorMasks kMasks565{0xF800, 0x07E0, 0x001F};

// One palette entry, in the memory order of a bitmap file's colour table.
struct TPaletteEntry {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// What a device-independent raster says of itself: bits per pixel (15-bit
// and 16-bit rasters both say 16) and, above 8 bits, the colour masks.
struct TDibDescription {
  int bitCount = 0;
  TColorMasks masks;
};

// Throws EInvalidGraphicOperation "Invalid picture size W x H: sides must
// not be negative" when a side is below 0: the one refusal of a negative
// side, for rasters, resizes and pictures that stream without a raster.
void RefuseNegativeSides(std::int32_t width, std::int32_t height);

class Bitmap {
 public:
  // The largest raster we allocate, in pixels (1 GiB at 32 bits per pixel).
  // Larger sizes fail with EOutOfResources.
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

  // An empty raster (0 x 0) of the device-dependent format.
  Bitmap() = default;
  // A fresh raster: every bit of every pixel set.
  Bitmap(std::int32_t width, std::int32_t height, TPixelFormat format);

  // Copies take the other's size, format, row order, palette and pixels.
  Bitmap(const Bitmap&) = default;
  Bitmap& operator=(const Bitmap&) = default;
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Throws what SetSize throws for these sides: RefuseNegativeSides, then
  // EOutOfResources above kMaxPixels.
  static void CheckSize(std::int32_t width, std::int32_t height);

  // Changing the size keeps the pixel format and row order and gives a fresh
  // raster: the old pixels are dropped and every bit of the new ones is set.
  // Memory is reused when the new raster fits. Throws as CheckSize.
  void SetSize(std::int32_t width, std::int32_t height);
  // As SetSize, but the pixels are not set: for writers that fill every
  // pixel of every row before anything reads them (decoders, passes). Only
  // the padding at the end of each row is cleared.
  void SetSizeForOverwrite(std::int32_t width, std::int32_t height);
  // Makes this a width x height raster of format (not pfCustom), rows
  // bottom-up, no palette, for a writer that fills every pixel: whatever it
  // held is dropped, never converted or turned round, and its memory serves
  // the new pixels, which are not set (as SetSizeForOverwrite). Throws as
  // SetSize, before anything changes; pfCustom throws "Ungültiges
  // Pixel-Format".
  void ResetForOverwrite(std::int32_t width, std::int32_t height, TPixelFormat format);
  // The same with other's format (its bit count and masks too), row order
  // and palette.
  void ResetForOverwriteLike(const Bitmap& other, std::int32_t width, std::int32_t height);

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels to the format, keeping size and row order. Setting
  // the current format does nothing. pfCustom throws "Ungültiges
  // Pixel-Format"; so does a conversion to a palette format (1, 4, 8 bits),
  // which nothing in the program needs.
  void SetPixelFormat(TPixelFormat format);
  // Makes the raster a bitCount-bit (16 or 32) raster with explicit masks,
  // reported as pfCustom (kMasks555 still counts as 15-bit for
  // QueryBitDepth). The pixels are fresh, the size is kept.
  void SetCustomFormat(int bitCount, TColorMasks masks);

  // The device-independent description; none for an empty raster or a
  // device-dependent one.
  std::optional<TDibDescription> DibDescription() const;

  // Bits of memory per pixel (the device-dependent format uses 32).
  int BitsPerPixel() const;
  // Bytes per row in memory: Width * BitsPerPixel rounded up to 4 bytes.
  std::size_t RowBytes() const;

  bool TopDown() const { return topDown_; }
  // Changes the memory order of the rows, keeping the picture.
  void SetTopDown(bool topDown);

  // Address of the first byte of row y (0 is the top row). Any y outside
  // 0..Height-1 throws EInvalidGraphicOperation "Bereichsüberschreitung bei
  // Zeilenindex".
  std::uint8_t* ScanLine(std::int32_t y);
  const std::uint8_t* ScanLine(std::int32_t y) const;
  // Address of row 1 minus address of row 0: negative when bottom-up.
  std::ptrdiff_t RowStride() const;

  // Up to 2^bits entries for the palette formats; empty otherwise.
  const std::vector<TPaletteEntry>& Palette() const { return palette_; }
  void SetPalette(std::vector<TPaletteEntry> palette) { palette_ = std::move(palette); }

  // Back to an empty device-dependent raster; memory is released.
  void Clear() { *this = Bitmap(); }

 private:
  void Reset(std::int32_t width, std::int32_t height, TPixelFormat format, int customBitCount,
             TColorMasks customMasks, bool topDown, std::vector<TPaletteEntry> palette);
  void Reallocate(bool fill = true);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  TColorMasks customMasks_;
  int customBitCount_ = 0;
  bool topDown_ = false;
  std::vector<TPaletteEntry> palette_;
  std::vector<std::uint8_t, detail::DefaultInitAllocator<std::uint8_t>> pixels_;
};

// The bit depth as the engine tells formats apart: 15 or 16 for the two
// 16-bit layouts (read from the masks), the bit count for 1, 4, 8, 24 and 32,
// and 0 when it cannot tell (empty or device-dependent raster, other masks).
int QueryBitDepth(const Bitmap& bitmap);

// Brings bitmaps[0..lastIndex] to the format, in order. Returns false as soon
// as one does not reach it (later ones are left alone). A bitmap counts as
// having the format when PixelFormat() says so, or when the format is
// pf15bit and QueryBitDepth says 15. Conversion errors propagate.
bool ForcePixelFormat(Bitmap* const* bitmaps, int lastIndex, TPixelFormat format);

// Turns a row of `width` 8-bit palette indices into blue, green, red bytes
// exactly as Bitmap::SetPixelFormat(pf24bit) turns an 8-bit palette raster
// (an index beyond the palette is black), so that a picture given row by
// row gives the bytes of its whole raster.
void PaletteRowToBgr(const std::uint8_t* indices, std::int32_t width, const std::vector<TPaletteEntry>& palette,
                     std::uint8_t* out);

}  // namespace quorvel

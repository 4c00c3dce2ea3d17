#include "imageio/bitmap_file.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "core/channel_scale.h"
#include "core/file_io.h"
#include "core/errors.h"

namespace quorvel {
namespace {

constexpr std::uint16_t kSignature = 0x4D42;  // "BM"
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;  // OS/2 1.x
constexpr std::uint32_t kInfoHeaderBytes = 40;  // Windows 3.x
constexpr std::uint32_t kMasksInHeaderBytes = 52;  // V2 headers and later carry the masks
constexpr std::uint32_t kV5HeaderBytes = 124;      // the first with a colour profile

// A colour-space type of 'MBED': the V5 header points at an ICC profile
// inside the file.
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;
// An ICC profile's own header is 128 bytes; its signature "acsp" sits at 36.
constexpr std::size_t kIccHeaderBytes = 128;
constexpr std::size_t kIccSignatureAt = 36;

enum Compression : std::uint32_t {
  kNone = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,            // a JPEG picture inside, for printers
  kPng = 5,             // a PNG picture inside, for printers
  kAlphaBitFields = 6,  // bit fields with a fourth, alpha mask
};

// Why the picture of a file that only ends early is not whole.
constexpr const char* kPixelsEndEarly = "Bitmap file: its pixel data ends before the picture does";

[[noreturn]] void Refuse(const std::string& what) {
  throw EInvalidGraphic("Bitmap file: " + what);
}

// Little-endian fields of the file in memory; reading past its end is the
// platform's "Stream-Lesefehler".
class FileBytes {
 public:
  explicit FileBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Size() const { return bytes_.size(); }
  void Need(std::size_t offset, std::uint64_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset) throw EReadError();
  }
  std::uint16_t U16(std::size_t offset) const {
    Need(offset, 2);
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  std::uint32_t U32(std::size_t offset) const {
    Need(offset, 4);
    return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
  }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  const std::uint8_t* At(std::size_t offset) const { return bytes_.data() + offset; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The information header, core headers widened to the Windows layout.
struct InfoHeader {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows stored top-down
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kNone;
  std::uint32_t imageSize = 0;
  std::uint32_t colorsUsed = 0;
  TColorMasks masks;  // valid when the header carries them
  // V5 headers: the colour-space type and where an embedded profile lies,
  // counted from the start of the information header.
  std::uint32_t colourSpaceType = 0;
  std::uint32_t profileOffset = 0;
  std::uint32_t profileBytes = 0;
};

InfoHeader ReadInfoHeader(const FileBytes& file) {
  InfoHeader header;
  constexpr std::size_t at = kFileHeaderBytes;
  header.size = file.U32(at);
  if (header.size == kCoreHeaderBytes) {
    file.Need(at, kCoreHeaderBytes);
    header.width = file.U16(at + 4);
    header.height = file.U16(at + 6);
    header.planes = file.U16(at + 8);
    header.bitCount = file.U16(at + 10);
    return header;
  }
  if (header.size < kInfoHeaderBytes) {
    Refuse("information header of " + std::to_string(header.size) +
                     " bytes; expected 12, or 40 and more");
  }
  file.Need(at, header.size);
  header.width = file.I32(at + 4);
  header.height = file.I32(at + 8);
  header.planes = file.U16(at + 12);
  header.bitCount = file.U16(at + 14);
  header.compression = file.U32(at + 16);
  header.imageSize = file.U32(at + 20);
  header.colorsUsed = file.U32(at + 32);
  if (header.size >= kMasksInHeaderBytes) {
    header.masks = {file.U32(at + 40), file.U32(at + 44), file.U32(at + 48)};
  }
  if (header.size >= kV5HeaderBytes) {
    header.colourSpaceType = file.U32(at + 56);
    header.profileOffset = file.U32(at + 112);
    header.profileBytes = file.U32(at + 116);
  }
  return header;
}

// What the platform's raster creation refuses: the table's "Bitmap ist
// ungültig" cases.
bool CanMakeRaster(const InfoHeader& header) {
  if (header.width <= 0 || header.height == 0 || header.height < -INT32_MAX) return false;
  switch (header.compression) {
    case kNone:
      return header.bitCount == 1 || header.bitCount == 4 || header.bitCount == 8 ||
             header.bitCount == 16 || header.bitCount == 24 || header.bitCount == 32;
    case kBitFields:
    case kAlphaBitFields: return header.bitCount == 16 || header.bitCount == 32;
    case kRle8: return header.bitCount == 8;
    case kRle4: return header.bitCount == 4;
    default: return false;
  }
}

// Bytes of memory row m, the m-th row in the file, whichever order.
std::uint8_t* MemoryRow(Bitmap& raster, std::int32_t m) {
  return raster.ScanLine(raster.TopDown() ? m : raster.Height() - 1 - m);
}

void CopyPixels(std::span<const std::uint8_t> pixels, Bitmap& raster) {
  const std::size_t rowBytes = raster.RowBytes();
  for (std::int32_t m = 0; m < raster.Height(); ++m) {
    std::uint8_t* row = MemoryRow(raster, m);
    const std::size_t offset = static_cast<std::size_t>(m) * rowBytes;
    const std::size_t supplied = offset < pixels.size() ? std::min(rowBytes, pixels.size() - offset) : 0;
    if (supplied > 0) std::memcpy(row, pixels.data() + offset, supplied);
    std::memset(row + supplied, 0, rowBytes - supplied);
  }
}

// Expands RLE8 or RLE4 data into a 24-bit raster whose pixels are all zero.
// Pixels the data skips (delta, early end of line or picture) stay black;
// data that ends early leaves the rest black, as a short pixel array does.
// False when the data ends before its end-of-picture code.
bool ExpandRunLength(std::span<const std::uint8_t> data, bool fourBit,
                     const std::vector<TPaletteEntry>& palette, Bitmap& raster) {
  const std::int64_t width = raster.Width();
  const std::int64_t height = raster.Height();
  std::int64_t x = 0;
  std::int64_t fileRow = 0;  // 0 is the first row stored, the bottom one unless top-down
  auto checkRoom = [&](std::int64_t count) {
    if (fileRow >= height) Refuse("run-length data goes past the last row");
    if (count > width - x) {
      Refuse("run-length data goes past the end of row " + std::to_string(fileRow) +
                       " (" + std::to_string(x + count) + " pixels, width " +
                       std::to_string(width) + ")");
    }
  };
  auto put = [&](unsigned index) {
    std::uint8_t* pixel = MemoryRow(raster, static_cast<std::int32_t>(fileRow)) + 3 * x;
    if (index < palette.size()) {
      pixel[0] = palette[index].blue;
      pixel[1] = palette[index].green;
      pixel[2] = palette[index].red;
    }
    ++x;
  };

  std::size_t i = 0;
  while (data.size() - i >= 2) {
    const unsigned count = data[i];
    const unsigned value = data[i + 1];
    i += 2;
    if (count > 0) {  // a run of one index, or of two alternating ones
      checkRoom(count);
      for (unsigned k = 0; k < count; ++k) {
        put(!fourBit ? value : (k % 2 == 0 ? value >> 4 : value & 0x0F));
      }
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++fileRow;
        break;
      case 1:  // end of picture
        return true;
      case 2:  // move right and up (in file order)
        if (data.size() - i < 2) return false;
        x += data[i];
        fileRow += data[i + 1];
        i += 2;
        break;
      default: {  // `value` indices stored as they are, padded to 16 bits
        const std::size_t bytes = fourBit ? (value + 1) / 2 : value;
        const std::size_t available = std::min(bytes, data.size() - i);
        const unsigned pixels = fourBit ? std::min<unsigned>(value, static_cast<unsigned>(2 * available))
                                        : static_cast<unsigned>(available);
        checkRoom(pixels);
        for (unsigned k = 0; k < pixels; ++k) {
          const std::uint8_t byte = data[i + (fourBit ? k / 2 : k)];
          put(!fourBit ? byte : (k % 2 == 0 ? byte >> 4 : byte & 0x0F));
        }
        if (available < bytes) return false;
        i += bytes + (bytes % 2);
        if (i > data.size()) return false;
        break;
      }
    }
  }
  return false;
}

std::string MaskText(std::uint32_t mask, int bitCount) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", bitCount == 16 && mask <= 0xFFFF ? 4 : 8, mask);
  return text;
}

// Refuses colour masks no channel can be read from: empty, outside the
// pixel, with gaps between their bits, or sharing bits with another channel.
void CheckMasks(const TColorMasks& masks, int bitCount) {
  struct Channel {
    const char* name;
    std::uint32_t mask;
  };
  const Channel channels[] = {{"red", masks.red}, {"green", masks.green}, {"blue", masks.blue}};
  const std::uint32_t pixelBits = bitCount == 32 ? 0xFFFFFFFF : (std::uint32_t{1} << bitCount) - 1;
  for (const Channel& c : channels) {
    const std::string mask = std::string(c.name) + " mask " + MaskText(c.mask, bitCount);
    if (c.mask == 0) Refuse(mask + " is empty: the channel has no bits");
    if ((c.mask & ~pixelBits) != 0) {
      Refuse(mask + " has bits outside the " + std::to_string(bitCount) + " bits of a pixel");
    }
    const std::uint32_t run = c.mask >> std::countr_zero(c.mask);
    if ((run & (run + 1)) != 0) Refuse(mask + " has gaps between its bits");
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if ((channels[i].mask & channels[j].mask) != 0) {
        Refuse(std::string(channels[i].name) + " mask " + MaskText(channels[i].mask, bitCount) +
                         " overlaps the " + channels[j].name + " mask " +
                         MaskText(channels[j].mask, bitCount));
      }
    }
  }
}

// One colour channel of a bit-field pixel, scaled to 8 bits by
// ScaleChannelTo8Bits. Channels of up to 16 bits go through a table made
// once per file.
class ChannelScale {
 public:
  explicit ChannelScale(std::uint32_t mask)
      : shift_(std::countr_zero(mask)), bits_(std::popcount(mask)), max_(mask >> shift_) {
    if (max_ <= 0xFFFF) {
      table_.resize(std::size_t{max_} + 1);
      for (std::uint32_t v = 0; v <= max_; ++v) table_[v] = ScaleChannelTo8Bits(v, bits_);
    }
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel >> shift_) & max_;
    return table_.empty() ? ScaleChannelTo8Bits(v, bits_) : table_[v];
  }

 private:
  int shift_;
  int bits_;
  std::uint32_t max_;
  std::vector<std::uint8_t> table_;
};

// Reads bit-field pixels of 16 or 32 bits into a 24-bit raster of the
// file's size and row order. Bytes the file lacks read as zero.
void ExpandBitFields(std::span<const std::uint8_t> pixels, int bitCount, const TColorMasks& masks,
                     Bitmap& raster) {
  const ChannelScale red(masks.red), green(masks.green), blue(masks.blue);
  const std::size_t pixelBytes = static_cast<std::size_t>(bitCount / 8);
  const std::size_t fileRowBytes = (static_cast<std::size_t>(raster.Width()) * pixelBytes + 3) / 4 * 4;
  std::vector<std::uint8_t> row(fileRowBytes);
  for (std::int32_t m = 0; m < raster.Height(); ++m) {
    const std::size_t offset = static_cast<std::size_t>(m) * fileRowBytes;
    const std::size_t supplied = offset < pixels.size() ? std::min(fileRowBytes, pixels.size() - offset) : 0;
    if (supplied > 0) std::memcpy(row.data(), pixels.data() + offset, supplied);
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(supplied), row.end(), std::uint8_t{0});
    std::uint8_t* out = MemoryRow(raster, m);
    const std::uint8_t* in = row.data();
    for (std::int32_t x = 0; x < raster.Width(); ++x, in += pixelBytes, out += 3) {
      std::uint32_t pixel = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8;
      if (pixelBytes == 4) pixel |= static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
      out[0] = blue(pixel);
      out[1] = green(pixel);
      out[2] = red(pixel);
    }
  }
}

// The ICC profile a V5 header embeds, or nothing when there is none or it
// does not lie wholly inside the file or does not look like a profile: the
// picture reads all the same.
std::vector<std::uint8_t> EmbeddedProfile(const InfoHeader& header, const FileBytes& file) {
  if (header.size < kV5HeaderBytes || header.colourSpaceType != kProfileEmbedded) return {};
  const std::uint64_t start = kFileHeaderBytes + std::uint64_t{header.profileOffset};
  const std::uint64_t bytes = header.profileBytes;
  if (bytes < kIccHeaderBytes || start > file.Size() || bytes > file.Size() - start) return {};
  const std::uint8_t* profile = file.At(static_cast<std::size_t>(start));
  if (std::memcmp(profile + kIccSignatureAt, "acsp", 4) != 0) return {};
  return {profile, profile + bytes};
}

TPixelFormat FormatOf(const InfoHeader& header) {
  switch (header.bitCount) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16: return TPixelFormat::pf15bit;
    case 24: return TPixelFormat::pf24bit;
    default: return TPixelFormat::pf32bit;
  }
}

}  // namespace

void ReadBitmapFile(const std::string& path, Bitmap& target) {
  std::vector<std::uint8_t> profile;
  ReadBitmapFile(path, target, profile);
}

void ReadBitmapFile(const std::string& path, Bitmap& target, std::vector<std::uint8_t>& colourProfile) {
  std::string damage;
  ReadBitmapFile(path, target, colourProfile, damage);
}

void ReadBitmapFile(const std::string& path, Bitmap& target, std::vector<std::uint8_t>& colourProfile,
                    std::string& damage) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  if (bytes.empty()) {
    target.Clear();
    colourProfile.clear();
    damage.clear();
    return;
  }
  const FileBytes file(bytes);
  file.Need(0, kFileHeaderBytes);
  if (file.U16(0) != kSignature) throw EInvalidGraphic();
  const std::uint32_t dataOffset = file.U32(10);

  InfoHeader header = ReadInfoHeader(file);
  const bool core = header.size == kCoreHeaderBytes;
  if (header.planes != 1) throw EInvalidGraphic();
  std::uint64_t position = kFileHeaderBytes + std::uint64_t{header.size};

  const bool bitFields = (header.compression == kBitFields || header.compression == kAlphaBitFields) &&
                         (header.bitCount == 16 || header.bitCount == 32);
  if (bitFields && header.size == kInfoHeaderBytes) {
    // The alpha mask, when there is one, follows the colour masks; it is
    // never read, as a plain 32-bit file's fourth byte is not.
    const std::size_t maskBytes = header.compression == kAlphaBitFields ? 16 : 12;
    file.Need(position, maskBytes);
    header.masks = {file.U32(position), file.U32(position + 4), file.U32(position + 8)};
    position += maskBytes;
  } else if (bitFields && header.size < kMasksInHeaderBytes) {
    Refuse("bit fields without colour masks in a header of " +
                     std::to_string(header.size) + " bytes");
  }

  // The colour table as declared; a palette holds at most 2^bitCount entries
  // and the rest of a longer table is skipped.
  const bool paletteFormat = header.bitCount == 1 || header.bitCount == 4 || header.bitCount == 8;
  const std::size_t entryBytes = core ? 3 : 4;
  std::uint64_t entries = header.colorsUsed != 0 ? header.colorsUsed
                          : paletteFormat        ? std::uint64_t{1} << header.bitCount
                                                 : 0;
  // OS/2 and early Windows writers store fewer entries than the bit count
  // implies and say so only through the data offset: the pixels start there.
  // An offset before the first entry's end names no table and is not trusted.
  if (paletteFormat && header.colorsUsed == 0 && dataOffset >= position + entryBytes &&
      dataOffset < position + entries * entryBytes) {
    entries = (dataOffset - position) / entryBytes;
  }
  file.Need(position, entries * entryBytes);
  std::vector<TPaletteEntry> palette;
  if (paletteFormat) {
    palette.resize(std::min<std::uint64_t>(entries, std::uint64_t{1} << header.bitCount));
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const std::uint8_t* entry = file.At(position + i * entryBytes);
      palette[i] = TPaletteEntry{entry[0], entry[1], entry[2], 0};
    }
  }
  const std::uint64_t tableEnd = position + entries * entryBytes;

  if (!CanMakeRaster(header)) {
    // Windows meant these for printers' drivers, never for files to show:
    // said, so that the format, not damage, is seen as the reason.
    if (header.compression == kJpeg || header.compression == kPng) {
      const std::string format = header.compression == kJpeg ? "JPEG" : "PNG";
      throw EInvalidGraphic(std::string(EInvalidGraphic().what()) + " (its pixels are a " + format + " picture, BI_" +
                            format + ": a form meant for printers, which this program does not read)");
    }
    throw EInvalidGraphic();
  }
  const auto width = static_cast<std::int32_t>(header.width);
  const auto height = static_cast<std::int32_t>(header.height < 0 ? -header.height : header.height);
  const bool topDown = header.height < 0;

  // The pixels start where the file header says when that is past the colour
  // table and inside the file: reading on from the table would show the
  // bytes of a gap as pixels.
  const std::uint64_t pixelStart =
      dataOffset >= tableEnd && dataOffset <= file.Size() ? dataOffset : tableEnd;
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * header.bitCount + 31) / 32 * 4;
  // Without an image size, run-length data takes the rest of the file: it
  // can be longer than the picture uncompressed.
  const bool runLength = header.compression == kRle8 || header.compression == kRle4;
  const std::uint64_t declared = header.imageSize != 0 ? header.imageSize
                                 : runLength           ? file.Size() - pixelStart
                                                       : rowBytes * static_cast<std::uint64_t>(height);
  const std::span<const std::uint8_t> pixels(
      file.At(pixelStart), static_cast<std::size_t>(std::min(declared, file.Size() - pixelStart)));

  // The pixels a file cut short lacks stay black, and say it is damaged.
  bool whole = runLength || pixels.size() >= std::min(declared, rowBytes * static_cast<std::uint64_t>(height));
  Bitmap raster;
  raster.SetTopDown(topDown);
  const bool legacyMasks = header.bitCount == 16 && (header.masks == kMasks565 || header.masks == kMasks555);
  if (bitFields && !legacyMasks) {
    // Every other layout becomes 24 bits: the engine has passes for the
    // 5-5-5 and 5-6-5 layouts only.
    CheckMasks(header.masks, header.bitCount);
    raster.SetPixelFormat(TPixelFormat::pf24bit);
    raster.SetSizeForOverwrite(width, height);
    ExpandBitFields(pixels, header.bitCount, header.masks, raster);
  } else if (runLength) {
    // Expanded to 24 bits: the run-length files' palette colours need no more.
    raster.SetPixelFormat(TPixelFormat::pf24bit);
    raster.SetSize(width, height);
    CopyPixels({}, raster);
    whole = ExpandRunLength(pixels, header.compression == kRle4, palette, raster);
  } else {
    if (!bitFields) {
      raster.SetPixelFormat(FormatOf(header));
    } else if (header.bitCount == 16 && header.masks == kMasks565) {
      raster.SetPixelFormat(TPixelFormat::pf16bit);
    } else {
      raster.SetCustomFormat(header.bitCount, header.masks);
    }
    raster.SetPalette(std::move(palette));
    raster.SetSize(width, height);
    CopyPixels(pixels, raster);
  }
  std::vector<std::uint8_t> profile = EmbeddedProfile(header, file);
  target = std::move(raster);
  colourProfile = std::move(profile);
  damage = whole ? "" : kPixelsEndEarly;
}

}  // namespace quorvel

#pragma once
// The TIFF structure of Exif data: its header, its directories and their
// entries, read in either byte order without a byte read outside the data,
// and the few changes made in place. Only src/imageio uses this.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::exif_tiff {

// TIFF 6.0's field types.
enum TType : std::uint16_t {
  ttByte = 1, ttAscii, ttShort, ttLong, ttRational, ttSByte, ttUndefined, ttSShort, ttSLong, ttSRational,
  ttFloat, ttDouble,
  ttIfd = 13,  // a LONG that points to a directory (Adobe's TIFF technical note 1)
};
// Bytes of one value of type; 0 for a type TIFF does not define.
std::size_t TypeBytes(std::uint16_t type);

inline constexpr std::uint16_t kExifPointer = 0x8769;
inline constexpr std::uint16_t kInteropPointer = 0xA005;
inline constexpr std::size_t kEntryBytes = 12;

// A directory: a 16-bit entry count, the entries, then the offset of the
// next directory.
struct TDirectory {
  std::size_t at = 0;
  std::uint16_t count = 0;
  std::size_t EntryAt(std::size_t index) const { return at + 2 + index * kEntryBytes; }
  std::size_t NextAt() const { return EntryAt(count); }
};

struct TEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t at = 0;              // the entry's 12 bytes
  std::uint64_t valueAt = 0;       // inside the entry when it fits in 4 bytes
  std::uint64_t valueBytes = 0;    // 0 for a type TIFF does not define
  bool valueInside = false;        // the whole value lies within the data
};

// TIFF data read where it lies: nothing is copied, nothing outside it read.
class TTiffView {
 public:
  explicit TTiffView(std::span<const std::uint8_t> bytes);

  // A header of either byte order with 42 in it.
  bool Valid() const { return valid_; }
  bool BigEndian() const { return bigEndian_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  bool Holds(std::uint64_t at, std::uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  // Callers check Holds first.
  std::uint16_t U16(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;

  // The directory at offset, when it lies past the header and its count and
  // entries within the data (its next offset may be cut off).
  std::optional<TDirectory> Directory(std::uint64_t offset) const;
  // The first directory (IFD0).
  std::optional<TDirectory> FirstDirectory() const;
  TEntry Entry(const TDirectory& directory, std::size_t index) const;
  // The first entry with tag.
  std::optional<TEntry> Find(const TDirectory& directory, std::uint16_t tag) const;
  // The offset of the next directory; 0 when there is none or it is cut off.
  std::uint32_t Next(const TDirectory& directory) const;
  // The directory a pointer entry (one LONG or IFD) leads to: nothing when
  // it is no such entry or leads nowhere within the data.
  std::optional<TDirectory> Follow(const TEntry& pointer) const;
  // The i-th value of a SHORT or LONG entry whose value lies inside.
  std::optional<std::uint32_t> Integer(const TEntry& entry, std::uint32_t index = 0) const;

 private:
  std::span<const std::uint8_t> bytes_;
  bool valid_ = false;
  bool bigEndian_ = false;
};

// Writes numbers into TIFF data in its byte order, where the caller has
// checked they fit. Protected ranges (the header, the directories that
// stay) keep what a value or a thumbnail of a damaged file that overlaps
// them would wipe out.
class TTiffWriter {
 public:
  TTiffWriter(std::span<std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
  void Put16(std::size_t at, std::uint16_t value);
  void Put32(std::size_t at, std::uint32_t value);
  // Zeroes [at, at + count) as far as it lies within the data.
  void Clear(std::uint64_t at, std::uint64_t count);
  // Moves count bytes from from to to (the ranges may overlap).
  void Move(std::size_t to, std::size_t from, std::size_t count);

  void Protect(std::uint64_t at, std::uint64_t count);
  bool Overlaps(std::uint64_t at, std::uint64_t count) const;
  // Clear, but for the protected bytes.
  void ClearData(std::uint64_t at, std::uint64_t count);

 private:
  struct TRange {
    std::uint64_t begin;
    std::uint64_t end;
  };
  std::span<std::uint8_t> bytes_;
  bool bigEndian_;
  std::vector<TRange> protected_;
};

}  // namespace quorvel::exif_tiff

/*
 * Reads TIFF structure in either byte order and patches it in place. The view's constructor
 * settles byte order and validity first; Directory then checks bounds, so Entry and Find can index
 * a directory it returned without further checks. Entry records once whether a value lies inside
 * the data, and Integer relies on that flag. The writer leaves more to its caller: Put16, Put32
 * and Move trust their positions, while Clear and ClearData stop at the end of the data.
 */
#include "imageio/exif_tiff_internal.h"

#include <algorithm>
#include <cstring>

namespace quorvel::exif_tiff {
namespace {

constexpr std::size_t kHeaderBytes = 8;

}  // namespace

std::size_t TypeBytes(std::uint16_t type) {
  switch (type) {
    case ttByte: case ttAscii: case ttSByte: case ttUndefined: return 1;
    case ttShort: case ttSShort: return 2;
    case ttLong: case ttSLong: case ttFloat: case ttIfd: return 4;
    case ttRational: case ttSRational: case ttDouble: return 8;
    default: return 0;
  }
}

TTiffView::TTiffView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  // Shorter data leaves valid_ false, and Directory then refuses whatever offset it gets.
  if (bytes.size() < kHeaderBytes) return;
  if (bytes[0] == 'M' && bytes[1] == 'M') {
    bigEndian_ = true;
  } else if (bytes[0] != 'I' || bytes[1] != 'I') {
    return;
  }
  // U16 reads by bigEndian_, so the byte order has to be settled before this line.
  valid_ = U16(2) == 42;
}

std::uint16_t TTiffView::U16(std::size_t at) const {
  const unsigned first = bytes_[at];
  const unsigned second = bytes_[at + 1];
  return static_cast<std::uint16_t>(bigEndian_ ? first << 8 | second : second << 8 | first);
}

std::uint32_t TTiffView::U32(std::size_t at) const {
  const std::uint32_t first = U16(at);
  // Little-endian 08 00 00 00 gives first 8 and second 0, big-endian 00 00 00 08 the reverse; both
  // make 8.
  const std::uint32_t second = U16(at + 2);
  return bigEndian_ ? first << 16 | second : second << 16 | first;
}

std::optional<TDirectory> TTiffView::Directory(std::uint64_t offset) const {
  // An offset into the header itself is no directory.
  if (!valid_ || offset < kHeaderBytes || !Holds(offset, 2)) return std::nullopt;
  const TDirectory directory{static_cast<std::size_t>(offset), U16(static_cast<std::size_t>(offset))};
  // A directory that claims more entries than the data holds is damaged
  // as a whole; its first entries are not trusted either.
  if (!Holds(offset + 2, std::uint64_t{directory.count} * kEntryBytes)) return std::nullopt;
  return directory;
}

std::optional<TDirectory> TTiffView::FirstDirectory() const {
  if (!valid_) return std::nullopt;
  return Directory(U32(4));
}

TEntry TTiffView::Entry(const TDirectory& directory, std::size_t index) const {
  TEntry entry;
  entry.at = directory.EntryAt(index);
  entry.tag = U16(entry.at);
  entry.type = U16(entry.at + 2);
  entry.count = U32(entry.at + 4);
  // Multiplied in 64 bits, as a 32-bit count times 8 could wrap and pass for a small value. An
  // undefined type gives 0 bytes, which leaves valueInside false.
  entry.valueBytes = std::uint64_t{entry.count} * TypeBytes(entry.type);
  // Two SHORTs (4 bytes) sit in the entry from its byte 8 on; three (6 bytes) do not fit, so that
  // field holds their offset.
  entry.valueAt = entry.valueBytes <= 4 ? entry.at + 8 : U32(entry.at + 8);
  entry.valueInside = entry.valueBytes > 0 && Holds(entry.valueAt, entry.valueBytes);
  return entry;
}

std::optional<TEntry> TTiffView::Find(const TDirectory& directory, std::uint16_t tag) const {
  for (std::size_t i = 0; i < directory.count; ++i) {
    if (U16(directory.EntryAt(i)) == tag) return Entry(directory, i);
  }
  return std::nullopt;
}

std::uint32_t TTiffView::Next(const TDirectory& directory) const {
  return Holds(directory.NextAt(), 4) ? U32(directory.NextAt()) : 0;
}

std::optional<TDirectory> TTiffView::Follow(const TEntry& pointer) const {
  if ((pointer.type != ttLong && pointer.type != ttIfd) || pointer.count != 1) return std::nullopt;
  // Bounds are checked here but loops are not: a caller that follows pointers repeatedly has to
  // notice a directory it has already seen.
  return Directory(U32(pointer.at + 8));
}

std::optional<std::uint32_t> TTiffView::Integer(const TEntry& entry, std::uint32_t index) const {
  if (!entry.valueInside || index >= entry.count) return std::nullopt;
  if (entry.type == ttShort) return U16(static_cast<std::size_t>(entry.valueAt) + 2 * index);
  if (entry.type == ttLong) return U32(static_cast<std::size_t>(entry.valueAt) + 4 * index);
  return std::nullopt;
}

void TTiffWriter::Put16(std::size_t at, std::uint16_t value) {
  const auto high = static_cast<std::uint8_t>(value >> 8);
  const auto low = static_cast<std::uint8_t>(value);
  bytes_[at] = bigEndian_ ? high : low;
  bytes_[at + 1] = bigEndian_ ? low : high;
}

void TTiffWriter::Put32(std::size_t at, std::uint32_t value) {
  Put16(at, static_cast<std::uint16_t>(bigEndian_ ? value >> 16 : value));
  Put16(at + 2, static_cast<std::uint16_t>(bigEndian_ ? value : value >> 16));
}

void TTiffWriter::Clear(std::uint64_t at, std::uint64_t count) {
  if (at >= bytes_.size()) return;
  // count is cut to the data's size before the addition, so a huge count cannot wrap the end round
  // to a small number.
  const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), at + std::min<std::uint64_t>(count, bytes_.size()));
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(at), bytes_.begin() + static_cast<std::ptrdiff_t>(end), 0);
}

void TTiffWriter::Protect(std::uint64_t at, std::uint64_t count) { protected_.push_back({at, at + count}); }

bool TTiffWriter::Overlaps(std::uint64_t at, std::uint64_t count) const {
  // Ranges are half-open, so ones that merely touch do not overlap: with 8 to 20 protected, a
  // value that starts at 20 is free.
  return std::any_of(protected_.begin(), protected_.end(),
                     [&](const TRange& range) { return at < range.end && range.begin < at + count; });
}

// Clearing 0 to 30 with 8 to 20 protected takes three passes: zero 0 to 8, jump from 8 to 20, zero
// 20 to 30.
void TTiffWriter::ClearData(std::uint64_t at, std::uint64_t count) {
  const std::uint64_t end = at + std::min<std::uint64_t>(count, bytes_.size());
  // Byte by byte only where a protected range begins or ends inside.
  for (std::uint64_t from = at; from < end && from < bytes_.size();) {
    std::uint64_t to = end;
    for (const TRange& range : protected_) {
      if (range.begin <= from && from < range.end) {
        // The next pass tests the new position against the whole list again, so protected ranges
        // may overlap, adjoin or come in any order.
        from = range.end;
        to = from;
        break;
      }
      if (from < range.begin && range.begin < to) to = range.begin;
    }
    if (to > from) Clear(from, to - from);
    from = std::max(from, to);
  }
}

void TTiffWriter::Move(std::size_t to, std::size_t from, std::size_t count) {
  std::memmove(bytes_.data() + to, bytes_.data() + from, count);
}

}  // namespace quorvel::exif_tiff

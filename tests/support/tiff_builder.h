#pragma once
// Exif data (TIFF bytes) written by hand, in either byte order, for the
// cases no camera writes: directories that loop, counts past the end,
// values out of place.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

class TiffBuilder {
 public:
  using Bytes = std::vector<std::uint8_t>;
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;  // in the builder's byte order; more than 4 bytes go after the directory
  };

  // A header whose first directory is the one Directory writes first (offset 8).
  explicit TiffBuilder(bool bigEndian) : bigEndian_(bigEndian) {
    bytes_ = {static_cast<std::uint8_t>(bigEndian ? 'M' : 'I'), static_cast<std::uint8_t>(bigEndian ? 'M' : 'I')};
    Put16(bytes_, 42);
    Put32(bytes_, 8);
  }

  Entry Short(std::uint16_t tag, std::uint16_t value) const { return {tag, 3, 1, Number(value, 2)}; }
  Entry Long(std::uint16_t tag, std::uint32_t value) const { return {tag, 4, 1, Number(value, 4)}; }
  Entry Rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) const {
    Bytes value = Number(numerator, 4);
    const Bytes second = Number(denominator, 4);
    value.insert(value.end(), second.begin(), second.end());
    return {tag, 5, 1, value};
  }
  Entry Ascii(std::uint16_t tag, const std::string& text) const {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(value.size()), value};
  }
  Entry Undefined(std::uint16_t tag, const Bytes& value) const {
    return {tag, 7, static_cast<std::uint32_t>(value.size()), value};
  }

  // Appends a directory of the entries (in the order given) and their
  // values; returns its offset. next is the following directory's offset.
  std::uint32_t Directory(const std::vector<Entry>& entries, std::uint32_t next = 0) {
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    std::uint32_t values = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    Bytes after;
    Put16(bytes_, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
      Put16(bytes_, entry.tag);
      Put16(bytes_, entry.type);
      Put32(bytes_, entry.count);
      if (entry.value.size() <= 4) {
        Bytes field = entry.value;
        field.resize(4, 0);
        bytes_.insert(bytes_.end(), field.begin(), field.end());
      } else {
        Put32(bytes_, values + static_cast<std::uint32_t>(after.size()));
        after.insert(after.end(), entry.value.begin(), entry.value.end());
        if (after.size() % 2 != 0) after.push_back(0);
      }
    }
    Put32(bytes_, next);
    bytes_.insert(bytes_.end(), after.begin(), after.end());
    return at;
  }

  // Overwrites 16 or 32 bits at offset (to point somewhere after the fact).
  void Set16(std::size_t at, std::uint32_t value) { Write(at, Number(value, 2)); }
  void Set32(std::size_t at, std::uint32_t value) { Write(at, Number(value, 4)); }
  // The offset of a directory's i-th entry's value field, and of its next offset.
  static std::size_t ValueField(std::uint32_t directory, std::size_t index) { return directory + 2 + 12 * index + 8; }
  static std::size_t NextField(std::uint32_t directory, std::size_t count) { return directory + 2 + 12 * count; }

  void Append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  const Bytes& Data() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  Bytes Number(std::uint32_t value, int size) const {
    Bytes out(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (bigEndian_ ? size - 1 - i : i);
      out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
    return out;
  }
  void Put16(Bytes& out, std::uint32_t value) const {
    const Bytes n = Number(value, 2);
    out.insert(out.end(), n.begin(), n.end());
  }
  void Put32(Bytes& out, std::uint32_t value) const {
    const Bytes n = Number(value, 4);
    out.insert(out.end(), n.begin(), n.end());
  }
  void Write(std::size_t at, const Bytes& value) { std::copy(value.begin(), value.end(), bytes_.begin() + at); }

  bool bigEndian_;
  Bytes bytes_;
};

}  // namespace quorvel::test

#pragma once
// The boxes of a HEIF file (ISO/IEC 14496-12 and 23008-12) as the HEIF
// reader's own checks read them before libheif does: the meta box out of
// the file, the boxes within a box, big-endian fields, and which properties
// belong to which item. Nothing in them is trusted: what lies outside the
// bytes reads as nothing. Only the HEIF reader's files include it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/file_io.h"

namespace quorvel::heif {

using TBytes = std::span<const std::uint8_t>;

constexpr std::uint32_t Fourcc(const char (&text)[5]) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

// Big-endian fields one after another; past the end every field is 0 and
// Ok() is false.
class TFields {
 public:
  explicit TFields(TBytes bytes) : bytes_(bytes) {}
  std::uint64_t Take(std::size_t count) {
    if (count > bytes_.size() - at_) {
      ok_ = false;
      at_ = bytes_.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes_[at_++];
    return value;
  }
  TBytes TakeBytes(std::size_t count) {
    if (count > bytes_.size() - at_) {
      ok_ = false;
      at_ = bytes_.size();
      return {};
    }
    const TBytes taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  // A full box's version; its flags are passed over.
  std::uint64_t TakeVersion() {
    const std::uint64_t version = Take(1);
    Take(3);
    return version;
  }
  TBytes Rest() const { return bytes_.subspan(at_); }
  bool Ok() const { return ok_; }

 private:
  TBytes bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct TBox {
  std::uint32_t type = 0;
  TBytes payload;
};

// The boxes one after another in bytes, as far as they lie within them.
std::vector<TBox> BoxesIn(TBytes bytes);

// The payload of the first box of type among boxes, empty when none.
TBytes Find(const std::vector<TBox>& boxes, std::uint32_t type);

// The boxes of the file's meta box (its payload after its version and
// flags), found among the file's top-level boxes; empty when there is none
// to read. The file's position is where it was. Throws EOutOfMemory.
std::vector<std::uint8_t> ReadMetaBoxes(TFileReader& file);

// Whether the file's top-level boxes hold a second meta box, which a file
// may not (ISO/IEC 14496-12, 8.11.1): libheif reads the last one, these
// checks the first. The file's position is where it was.
bool HasMoreThanOneMetaBox(TFileReader& file);

// The primary item (pitm) among the meta box's boxes; none when it cannot
// be read.
std::optional<std::uint32_t> PrimaryItem(const std::vector<TBox>& meta);

// The properties of each item, from the payload of an ipma box: the item's
// ID to the indices of its properties among ipco's boxes, counted from 0,
// in their order. As far as the box can be read; an index that names none
// of the propertyCount properties is left out.
std::multimap<std::uint32_t, std::size_t> ItemProperties(TBytes ipma, std::size_t propertyCount);

}  // namespace quorvel::heif

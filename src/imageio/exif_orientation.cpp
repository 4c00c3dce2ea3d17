#include "imageio/exif_orientation.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace quorvel {
namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr int kUpright = 1;

// The TIFF data after the Exif signature; every offset in it counts from its
// first byte.
class TiffBytes {
 public:
  TiffBytes(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  bool Holds(std::uint64_t offset, std::uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // Callers check Holds first.
  std::uint16_t U16(std::size_t offset) const {
    const unsigned first = bytes_[offset];
    const unsigned second = bytes_[offset + 1];
    return static_cast<std::uint16_t>(bigEndian_ ? first << 8 | second : second << 8 | first);
  }
  std::uint32_t U32(std::size_t offset) const {
    const std::uint32_t first = U16(offset);
    const std::uint32_t second = U16(offset + 2);
    return bigEndian_ ? first << 16 | second : second << 16 | first;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

}  // namespace

bool IsExifPayload(std::span<const std::uint8_t> app1Payload) noexcept {
  return app1Payload.size() >= sizeof kExifSignature &&
         std::equal(std::begin(kExifSignature), std::end(kExifSignature), app1Payload.begin());
}

int ReadExifOrientation(std::span<const std::uint8_t> app1Payload) noexcept {
  if (!IsExifPayload(app1Payload)) return kUpright;
  return ReadTiffOrientation(app1Payload.subspan(sizeof kExifSignature));
}

int ReadTiffOrientation(std::span<const std::uint8_t> tiff) noexcept {
  if (tiff.size() < kTiffHeaderBytes) return kUpright;

  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return kUpright;
  }
  const TiffBytes bytes(tiff, bigEndian);
  if (bytes.U16(2) != 42) return kUpright;

  // An offset into the TIFF header itself is no directory.
  const std::uint32_t directory = bytes.U32(4);
  if (directory < kTiffHeaderBytes || !bytes.Holds(directory, 2)) return kUpright;
  const std::uint16_t entries = bytes.U16(directory);
  // A directory that claims more entries than the payload holds is damaged
  // as a whole; its first entries are not trusted either.
  if (!bytes.Holds(std::uint64_t{directory} + 2, std::uint64_t{entries} * kEntryBytes)) return kUpright;

  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * kEntryBytes;
    if (bytes.U16(entry) != kOrientationTag) continue;
    if (bytes.U16(entry + 2) != kTypeShort || bytes.U32(entry + 4) != 1) return kUpright;
    // One SHORT sits in the first two bytes of the value field.
    const std::uint16_t orientation = bytes.U16(entry + 8);
    return orientation >= 1 && orientation <= 8 ? orientation : kUpright;
  }
  return kUpright;
}

}  // namespace quorvel

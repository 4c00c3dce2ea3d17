#include "imageio/heif_transformations_internal.h"

#include <cstring>
#include <optional>
#include <vector>

#include "imageio/reader_support_internal.h"

namespace quorvel::heif {
namespace {

// The most of a meta box that is read: far more than the boxes of any
// picture take (a grid of hundreds of tiles takes some kilobytes).
constexpr std::uint64_t kMaxMetaBytes = std::uint64_t{16} << 20;
constexpr std::size_t kFullBoxBytes = 4;  // version and flags
// The most top-level boxes looked at for the meta box, which follows the
// file type box in every file written to the standard.
constexpr int kMaxTopLevelBoxes = 1024;

struct TBox {
  char type[4];
  std::span<const std::uint8_t> payload;
};

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}
std::uint16_t Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The boxes one after the other in bytes, as far as they lie within them.
std::vector<TBox> BoxesIn(std::span<const std::uint8_t> bytes) {
  std::vector<TBox> boxes;
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    std::uint64_t size = Get32(bytes, at);
    std::size_t header = 8;
    if (size == 1) {
      if (bytes.size() - at < 16) break;
      size = (std::uint64_t{Get32(bytes, at + 8)} << 32) | Get32(bytes, at + 12);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    if (size < header || size > bytes.size() - at) break;
    TBox box{};
    std::memcpy(box.type, bytes.data() + at + 4, 4);
    box.payload = bytes.subspan(at + header, static_cast<std::size_t>(size) - header);
    boxes.push_back(box);
    at += static_cast<std::size_t>(size);
  }
  return boxes;
}

std::optional<TBox> Find(const std::vector<TBox>& boxes, const char* type) {
  for (const TBox& box : boxes) {
    if (std::memcmp(box.type, type, 4) == 0) return box;
  }
  return std::nullopt;
}

// The turn of one property: irot turns anticlockwise by its angle times 90
// degrees; imir mirrors, by axis 0 top to bottom and by axis 1 left to
// right, as libheif takes it.
TOrientation TurnOfProperty(const TBox& property) {
  if (property.payload.empty()) return {};
  const std::uint8_t value = property.payload[0];
  if (std::memcmp(property.type, "irot", 4) == 0) {
    constexpr int kAnticlockwise[] = {1, 8, 3, 6};
    return TOrientation::FromExif(kAnticlockwise[value & 3]);
  }
  if (std::memcmp(property.type, "imir", 4) == 0) return TOrientation::FromExif((value & 1) != 0 ? 2 : 4);
  return {};
}

}  // namespace

TOrientation TurnOfMetaPayload(std::span<const std::uint8_t> payload) noexcept try {
  const std::vector<TBox> boxes = BoxesIn(payload);
  const std::optional<TBox> pitm = Find(boxes, "pitm");
  const std::optional<TBox> iprp = Find(boxes, "iprp");
  if (!pitm || !iprp || pitm->payload.size() < kFullBoxBytes + 2) return {};
  const bool longId = pitm->payload[0] != 0;
  if (longId && pitm->payload.size() < kFullBoxBytes + 4) return {};
  const std::uint32_t primary = longId ? Get32(pitm->payload, kFullBoxBytes) : Get16(pitm->payload, kFullBoxBytes);

  const std::vector<TBox> properties = BoxesIn(iprp->payload);
  const std::optional<TBox> ipco = Find(properties, "ipco");
  if (!ipco) return {};
  const std::vector<TBox> items = BoxesIn(ipco->payload);
  TOrientation turn;
  for (const TBox& ipma : properties) {
    if (std::memcmp(ipma.type, "ipma", 4) != 0) continue;
    const std::span<const std::uint8_t> p = ipma.payload;
    if (p.size() < kFullBoxBytes + 4) return {};
    const bool longItemIds = p[0] >= 1;
    const bool longIndices = (p[3] & 1) != 0;
    const std::uint32_t entries = Get32(p, kFullBoxBytes);
    std::size_t at = kFullBoxBytes + 4;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
      const std::size_t idBytes = longItemIds ? 4 : 2;
      if (p.size() - at < idBytes + 1) return {};
      const std::uint32_t item = longItemIds ? Get32(p, at) : Get16(p, at);
      const std::size_t count = p[at + idBytes];
      at += idBytes + 1;
      const std::size_t indexBytes = longIndices ? 2 : 1;
      if (p.size() - at < count * indexBytes) return {};
      for (std::size_t i = 0; i < count; ++i, at += indexBytes) {
        if (item != primary) continue;
        // The essential bit first; index 0 names no property.
        const std::size_t index = longIndices ? (Get16(p, at) & 0x7FFF) : (p[at] & 0x7F);
        if (index == 0 || index > items.size()) continue;
        turn = turn.Then(TurnOfProperty(items[index - 1]));
      }
    }
  }
  return turn;
} catch (...) {
  return {};
}

TOrientation TurnOfFile(TFileReader& file) {
  const std::uint64_t position = file.Position();
  TOrientation turn;
  std::uint64_t at = 0;
  std::uint8_t header[16];
  // The top-level boxes, header by header, up to the meta box.
  for (int box = 0; box < kMaxTopLevelBoxes && file.Seek(at) && file.ReadFully(header, 16) >= 8; ++box) {
    std::uint64_t size = Get32(header, 0);
    std::uint64_t headerBytes = 8;
    if (size == 1) {
      size = (std::uint64_t{Get32(header, 8)} << 32) | Get32(header, 12);
      headerBytes = 16;
    } else if (size == 0) {
      size = file.Size() - at;
    }
    if (size < headerBytes || size > file.Size() - at) break;
    if (std::memcmp(header + 4, "meta", 4) == 0) {
      const std::uint64_t bytes = size - headerBytes;
      if (bytes < kFullBoxBytes || bytes > kMaxMetaBytes || !file.Seek(at + headerBytes)) break;
      std::vector<std::uint8_t> meta;
      ResizeDecodeBuffer(meta, bytes);
      if (file.ReadFully(meta.data(), meta.size()) != static_cast<long long>(meta.size())) break;
      turn = TurnOfMetaPayload(std::span(meta).subspan(kFullBoxBytes));
      break;
    }
    at += size;
  }
  file.Seek(position);
  return turn;
}

}  // namespace quorvel::heif

#include "imageio/heif_transformations_internal.h"

#include <vector>

#include "imageio/heif_boxes_internal.h"

namespace quorvel::heif {
namespace {

// The turn of one property: irot turns anticlockwise by its angle times 90
// degrees; imir mirrors, by axis 0 top to bottom and by axis 1 left to
// right, as libheif takes it.
TOrientation TurnOfProperty(const TBox& property) {
  if (property.payload.empty()) return {};
  const std::uint8_t value = property.payload[0];
  if (property.type == Fourcc("irot")) {
    constexpr int kAnticlockwise[] = {1, 8, 3, 6};
    return TOrientation::FromExif(kAnticlockwise[value & 3]);
  }
  if (property.type == Fourcc("imir")) return TOrientation::FromExif((value & 1) != 0 ? 2 : 4);
  return {};
}

}  // namespace

TOrientation TurnOfMetaPayload(std::span<const std::uint8_t> payload) noexcept try {
  const std::vector<TBox> boxes = BoxesIn(payload);
  const std::optional<std::uint32_t> primary = PrimaryItem(boxes);
  if (!primary) return {};
  const std::vector<TBox> iprp = BoxesIn(Find(boxes, Fourcc("iprp")));
  const std::vector<TBox> properties = BoxesIn(Find(iprp, Fourcc("ipco")));
  TOrientation turn;
  for (const TBox& ipma : iprp) {
    if (ipma.type != Fourcc("ipma")) continue;
    const auto associations = ItemProperties(ipma.payload, properties.size());
    const auto [first, last] = associations.equal_range(*primary);
    for (auto property = first; property != last; ++property) {
      turn = turn.Then(TurnOfProperty(properties[property->second]));
    }
  }
  return turn;
} catch (...) {
  return {};
}

TOrientation TurnOfFile(TFileReader& file) { return TurnOfMetaPayload(ReadMetaBoxes(file)); }

}  // namespace quorvel::heif

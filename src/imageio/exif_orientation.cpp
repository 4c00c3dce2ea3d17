/*
 * Looks up one entry in the first TIFF directory and turns its value into a TOrientation,
 * returning a default-constructed one whenever a step fails.
 */
#include "imageio/exif_orientation.h"

#include <optional>

#include "imageio/exif_tiff_internal.h"

namespace quorvel {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;

}  // namespace

TOrientation ReadExifOrientation(std::span<const std::uint8_t> tiff) noexcept {
  const exif_tiff::TTiffView view(tiff);
  const std::optional<exif_tiff::TDirectory> first = view.FirstDirectory();
  if (!first) return {};
  const std::optional<exif_tiff::TEntry> entry = view.Find(*first, kOrientationTag);
  if (!entry || entry->type != exif_tiff::ttShort || entry->count != 1) return {};
  const std::optional<std::uint32_t> orientation = view.Integer(*entry);
  // A SHORT reaches 65535, so larger values stop here; 0 passes and is left to FromExif.
  return orientation && *orientation <= 8 ? TOrientation::FromExif(static_cast<int>(*orientation)) : TOrientation{};
}

}  // namespace quorvel

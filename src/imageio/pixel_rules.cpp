/*
 * Turns rows of decoded pixels into blue, green, red bytes, compositing any alpha onto a
 * background. The public functions pick a depth and a kind of alpha as template arguments; the row
 * loops then hand each channel to Composite, which rounds in the file's own depth. No state is
 * kept between calls.
 */
#include "imageio/pixel_rules_internal.h"

#include <algorithm>
#include <utility>

namespace quorvel::pixel_rules {

namespace {

// Colour over background by alpha, at maxValue for fully opaque. A
// premultiplied colour holds colour x alpha / maxValue already.
template <std::uint64_t maxValue, bool premultiplied>
std::uint64_t Composite(std::uint64_t colour, std::uint64_t alpha, std::uint64_t background) {
  // A premultiplied colour is scaled by maxValue so that one division serves both kinds. In 16
  // bits that sum can pass 2^32, hence the 64-bit arithmetic.
  const std::uint64_t ofColour = colour * (premultiplied ? maxValue : alpha);
  // Only a premultiplied colour above its alpha can exceed maxValue: 200 at alpha 100 over 255
  // gives 355, which a cast to a byte would wrap to 99.
  return std::min(maxValue, (ofColour + background * (maxValue - alpha) + maxValue / 2) / maxValue);
}

template <bool premultiplied>
void CompositeRgba8(const std::uint8_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, out += 3) {
    const std::uint32_t alpha = rgba[3];
    // A shortcut without effect on the result: at alpha 255 the background weighs nothing and
    // Composite returns the colour itself.
    if (alpha == 255) {
      out[0] = rgba[2];
      out[1] = rgba[1];
      out[2] = rgba[0];
    } else {
      out[0] = static_cast<std::uint8_t>(Composite<255, premultiplied>(rgba[2], alpha, background.blue));
      out[1] = static_cast<std::uint8_t>(Composite<255, premultiplied>(rgba[1], alpha, background.green));
      out[2] = static_cast<std::uint8_t>(Composite<255, premultiplied>(rgba[0], alpha, background.red));
    }
  }
}

template <bool premultiplied>
void CompositeRgba16(const std::uint16_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out) {
  // Times 257 takes 255 to exactly 65535, and Round16To8 undoes it, so a fully transparent pixel
  // with colour 0 gives the background byte unchanged.
  const auto composite = [](std::uint64_t colour, std::uint64_t alpha, std::uint8_t background8) {
    return Round16To8(
        static_cast<std::uint32_t>(Composite<65535, premultiplied>(colour, alpha, std::uint64_t{background8} * 257)));
  };
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, out += 3) {
    const std::uint64_t alpha = rgba[3];
    out[0] = composite(rgba[2], alpha, background.blue);
    out[1] = composite(rgba[1], alpha, background.green);
    out[2] = composite(rgba[0], alpha, background.red);
  }
}

}  // namespace

void RgbToBgr(const std::uint8_t* rgb, std::int32_t width, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x, rgb += 3, out += 3) {
    // Kept before out[0] is written, which overwrites rgb[0] when the row is converted in place.
    const std::uint8_t red = rgb[0];
    out[1] = rgb[1];
    out[0] = rgb[2];
    out[2] = red;
  }
}

void Rgba8ToBgr(const std::uint8_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out) {
  CompositeRgba8<false>(rgba, width, background, out);
}

void Rgba16ToBgr(const std::uint16_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out) {
  CompositeRgba16<false>(rgba, width, background, out);
}

void PremultipliedRgba8ToBgr(const std::uint8_t* rgba, std::int32_t width, TRgbColour background,
                             std::uint8_t* out) {
  // Colour 100 at alpha 128 over black stays 100 here; the straight formula would multiply by
  // alpha again and give 50.
  CompositeRgba8<true>(rgba, width, background, out);
}

void PremultipliedRgba16ToBgr(const std::uint16_t* rgba, std::int32_t width, TRgbColour background,
                              std::uint8_t* out) {
  CompositeRgba16<true>(rgba, width, background, out);
}

}  // namespace quorvel::pixel_rules

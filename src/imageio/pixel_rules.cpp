#include "imageio/pixel_rules_internal.h"

#include <utility>

namespace quorvel::pixel_rules {

namespace {

std::uint8_t Composite8(std::uint32_t colour, std::uint32_t alpha, std::uint32_t background) {
  return static_cast<std::uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

std::uint8_t Composite16(std::uint64_t colour, std::uint64_t alpha, std::uint64_t background) {
  const std::uint64_t background16 = background * 257;
  return Round16To8(static_cast<std::uint32_t>((colour * alpha + background16 * (65535 - alpha) + 32767) / 65535));
}

}  // namespace

void RgbToBgr(const std::uint8_t* rgb, std::int32_t width, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x, rgb += 3, out += 3) {
    const std::uint8_t red = rgb[0];
    out[1] = rgb[1];
    out[0] = rgb[2];
    out[2] = red;
  }
}

void Rgba8ToBgr(const std::uint8_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, out += 3) {
    const std::uint32_t alpha = rgba[3];
    if (alpha == 255) {
      out[0] = rgba[2];
      out[1] = rgba[1];
      out[2] = rgba[0];
    } else {
      out[0] = Composite8(rgba[2], alpha, background.blue);
      out[1] = Composite8(rgba[1], alpha, background.green);
      out[2] = Composite8(rgba[0], alpha, background.red);
    }
  }
}

void Rgba16ToBgr(const std::uint16_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, out += 3) {
    const std::uint64_t alpha = rgba[3];
    out[0] = Composite16(rgba[2], alpha, background.blue);
    out[1] = Composite16(rgba[1], alpha, background.green);
    out[2] = Composite16(rgba[0], alpha, background.red);
  }
}

}  // namespace quorvel::pixel_rules

#include "imageio/heif_hevc_plugin_internal.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::heif {

namespace {

// Above libheif's own libde265 plugin (100): libheif takes the decoder that
// names the highest.
constexpr int kPriority = 200;

constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "Success"};
constexpr heif_error kNoMemory{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                               "libde265 could not allocate memory"};
// libheif's own plugin's failures, as it says them: a file fails as it did
// with that plugin.
constexpr heif_error kEndOfData{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, ""};
constexpr heif_error kNoPicture{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, ""};
constexpr heif_error kBadPlaneSize{heif_error_Decoder_plugin_error, heif_suberror_Invalid_image_size, ""};
constexpr heif_error kMixedDepths{heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                                  "Channels with different number of bits per pixel are not supported"};

// libde265's own planes are 16-byte aligned, rows too, with 16 bytes more
// behind the last row for its SIMD code, which reads past what it uses.
constexpr std::size_t kAlignment = 16;
constexpr std::size_t kPadding = 16;
// HEVC's coding tree blocks are 16, 32 or 64 luma samples square, and a
// block no slice reached keeps its level but for the 3 samples along each
// side that a decoded neighbour's deblocking may change (1 of chroma).
constexpr int kBlockSide = 16;
constexpr int kFilteredSamples = 3;

thread_local THevcDamage* currentDamage = nullptr;

void NoteDamage(std::string reason) {
  if (currentDamage != nullptr) currentDamage->Note(std::move(reason));
}

// One plane libde265 decodes into, every sample of it set to level first.
struct TPlane {
  std::uint8_t* samples = nullptr;
  std::size_t stride = 0;  // bytes
  int width = 0;           // samples, as coded (beyond the picture's crop)
  int height = 0;
  int sampleBytes = 1;
  std::uint16_t level = 0;

  TPlane() = default;
  TPlane(const TPlane&) = delete;
  TPlane& operator=(const TPlane&) = delete;
  ~TPlane() {
    if (samples != nullptr) ::operator delete[](samples, std::align_val_t{kAlignment});
  }
  bool IsLevel(int x, int y) const {
    const std::uint8_t* at = samples + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * sampleBytes;
    if (sampleBytes == 1) return *at == level;
    std::uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value == level;
  }
};

// Which level a decode sets its planes to before libde265 writes them.
enum class TFill {
  kMidLevel,  // what the blocks no slice reaches then are: mid-gray
  kZero,      // the second decode, which tells those blocks from decoded ones
};

// user: the TFill of our decoder's decode; none for a decoder of libheif's.
int GetBuffer(de265_decoder_context*, de265_image_spec* asked, de265_image* image, void* user) {
  const TFill fill = user != nullptr ? *static_cast<const TFill*>(user) : TFill::kMidLevel;
  const de265_chroma chroma = de265_get_chroma_format(image);
  const int planes = chroma == de265_chroma_mono ? 1 : 3;
  TPlane* made[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < planes; ++c) {
    auto plane = std::unique_ptr<TPlane>(new (std::nothrow) TPlane());
    if (!plane) break;
    // Chroma of 4:2:0 is half as wide and high, of 4:2:2 half as wide.
    plane->width = c > 0 && chroma != de265_chroma_444 ? asked->width / 2 : asked->width;
    plane->height = c > 0 && chroma == de265_chroma_420 ? asked->height / 2 : asked->height;
    const int bits = de265_get_bits_per_pixel(image, c);
    plane->sampleBytes = (bits + 7) / 8;
    plane->level = fill == TFill::kMidLevel ? static_cast<std::uint16_t>(1u << (bits - 1)) : 0;
    const std::size_t rowSamples = (static_cast<std::size_t>(plane->width) + kAlignment - 1) / kAlignment * kAlignment;
    plane->stride = rowSamples * static_cast<std::size_t>(plane->sampleBytes);
    const std::size_t bytes = plane->stride * static_cast<std::size_t>(plane->height) + kPadding;
    plane->samples = static_cast<std::uint8_t*>(::operator new[](bytes, std::align_val_t{kAlignment}, std::nothrow));
    if (plane->samples == nullptr) break;
    if (plane->sampleBytes == 1) {
      std::memset(plane->samples, plane->level, bytes);
    } else {
      // libde265 reads and writes these samples as 16-bit values too.
      std::fill_n(reinterpret_cast<std::uint16_t*>(plane->samples), bytes / 2, plane->level);
    }
    made[c] = plane.release();
  }
  const bool complete = std::all_of(made, made + planes, [](const TPlane* plane) { return plane != nullptr; });
  for (int c = 0; c < 3; ++c) {
    if (!complete) {
      delete made[c];
      made[c] = nullptr;
    }
    TPlane* plane = made[c];
    de265_set_image_plane(image, c, plane != nullptr ? plane->samples : nullptr,
                          plane != nullptr ? static_cast<int>(plane->stride) : 0, plane);
  }
  return complete ? 1 : 0;
}

void ReleaseBuffer(de265_decoder_context*, de265_image* image, void*) {
  for (int c = 0; c < 3; ++c) {
    delete static_cast<TPlane*>(de265_get_image_plane_user_data(image, c));
    de265_set_image_plane(image, c, nullptr, 0, nullptr);
  }
}

constexpr de265_image_allocation kAllocation{GetBuffer, ReleaseBuffer};

// Whether the samples of a block of a plane are all at the plane's level,
// but for those along its sides that a decoded neighbour's deblocking may
// change; a block that is so narrow is not.
bool IsLevelBlock(const TPlane& plane, int left, int top, int width, int height) {
  const int right = std::min(left + width - kFilteredSamples, plane.width);
  const int bottom = std::min(top + height - kFilteredSamples, plane.height);
  if (left + kFilteredSamples >= right || top + kFilteredSamples >= bottom) return false;
  for (int y = top + kFilteredSamples; y < bottom; ++y) {
    for (int x = left + kFilteredSamples; x < right; ++x) {
      if (!plane.IsLevel(x, y)) return false;
    }
  }
  return true;
}

// Whether a picture has a block that may be one no slice reached: in each
// plane, all of it at the level the plane was set to. A picture decoded
// whole has such a block only where it is flat and neutral at that level
// (luma and chroma alike), which photographs seldom are.
bool HasUntouchedBlock(const de265_image* picture) {
  const TPlane* planes[3] = {};
  for (int c = 0; c < 3; ++c) planes[c] = static_cast<const TPlane*>(de265_get_image_plane_user_data(picture, c));
  const TPlane* luma = planes[0];
  if (luma == nullptr) return false;
  for (int top = 0; top < luma->height; top += kBlockSide) {
    for (int left = 0; left < luma->width; left += kBlockSide) {
      bool untouched = IsLevelBlock(*luma, left, top, kBlockSide, kBlockSide);
      for (int c = 1; untouched && c < 3 && planes[c] != nullptr; ++c) {
        // Chroma of 4:2:0 and 4:2:2 has half the columns, of 4:2:0 half the rows.
        const int shiftX = planes[c]->width < luma->width ? 1 : 0;
        const int shiftY = planes[c]->height < luma->height ? 1 : 0;
        untouched = IsLevelBlock(*planes[c], left >> shiftX, top >> shiftY, kBlockSide >> shiftX,
                                 kBlockSide >> shiftY);
      }
      if (untouched) return true;
    }
  }
  return false;
}

struct TImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
using TImage = std::unique_ptr<heif_image, TImageRelease>;

struct TContextFree {
  void operator()(de265_decoder_context* context) const { de265_free_decoder(context); }
};

// A picture libde265 gave, copied into libheif's as libheif's own plugin
// copies it: its planes within the crop, and its colour description, where
// a value libheif does not know is a warning of the picture's.
heif_error CopyPicture(const de265_image* picture, TImage& out) {
  const de265_chroma chroma = de265_get_chroma_format(picture);
  const bool mono = chroma == de265_chroma_mono;
  heif_image* made = nullptr;
  if (const heif_error error =
          heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                            mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                            static_cast<heif_chroma>(chroma), &made);
      error.code != heif_error_Ok) {
    return error;
  }
  TImage image(made);
  constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  const int bits = de265_get_bits_per_pixel(picture, 0);
  for (int c = 0; c < (mono ? 1 : 3); ++c) {
    if (de265_get_bits_per_pixel(picture, c) != bits) return kMixedDepths;
    int fromStride = 0;
    const std::uint8_t* from = de265_get_image_plane(picture, c, &fromStride);
    const int width = de265_get_image_width(picture, c);
    const int height = de265_get_image_height(picture, c);
    if (width <= 0 || height <= 0) return kBadPlaneSize;
    if (const heif_error error = heif_image_add_plane(image.get(), kChannels[c], width, height, bits);
        error.code != heif_error_Ok) {
      return error;
    }
    int toStride = 0;
    std::uint8_t* to = heif_image_get_plane(image.get(), kChannels[c], &toStride);
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>((bits + 7) / 8);
    for (int y = 0; y < height; ++y) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(toStride) * y, from + static_cast<std::ptrdiff_t>(fromStride) * y,
                  rowBytes);
    }
  }
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (nclx == nullptr) return kNoMemory;
  const heif_error set[] = {
      heif_nclx_color_profile_set_color_primaries(nclx,
                                                  static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture))),
      heif_nclx_color_profile_set_transfer_characteristics(
          nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture))),
      heif_nclx_color_profile_set_matrix_coefficients(
          nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture))),
  };
  for (const heif_error& error : set) {
    if (error.code != heif_error_Ok) heif_image_add_decoding_warning(image.get(), error);
  }
  nclx->full_range_flag = de265_get_image_full_range_flag(picture) != 0;
  heif_image_set_nclx_color_profile(image.get(), nclx);
  heif_nclx_color_profile_free(nclx);
  out = std::move(image);
  return kOk;
}

// The NAL units libheif handed over, each behind its length in 4 bytes.
struct TDecoder {
  std::vector<std::uint8_t> units;
};

// What one decode of the units gave: the last picture, as libheif's plugin
// keeps it, and the first damage libde265 found.
struct TDecoded {
  TImage picture;
  std::string damage;
  bool untouchedBlock = false;  // HasUntouchedBlock of the picture
};

heif_error Decode(const std::vector<std::uint8_t>& units, TFill fill, TDecoded& decoded) {
  const std::unique_ptr<de265_decoder_context, TContextFree> context(de265_new_decoder());
  if (!context) return kNoMemory;
  de265_image_allocation allocation = kAllocation;
  de265_set_image_allocation_functions(context.get(), &allocation, &fill);
  // One worker, as libheif's plugin starts: libde265 decodes a stream made
  // for parallel decoding (WPP) in tasks then, and the pictures are theirs.
  de265_start_worker_threads(context.get(), 1);
  for (std::size_t at = 0; at < units.size();) {
    const std::uint32_t size = (std::uint32_t{units[at]} << 24) | (std::uint32_t{units[at + 1]} << 16) |
                               (std::uint32_t{units[at + 2]} << 8) | units[at + 3];
    if (de265_push_NAL(context.get(), units.data() + at + 4, size, 0, nullptr) == DE265_ERROR_OUT_OF_MEMORY) {
      return kNoMemory;
    }
    at += 4 + std::size_t{size};
  }
  de265_flush_data(context.get());
  for (int more = 1; more != 0;) {
    more = 0;
    const de265_error error = de265_decode(context.get(), &more);
    if (error == DE265_ERROR_OUT_OF_MEMORY) return kNoMemory;
    if (error != DE265_OK) {
      decoded.damage = std::string("libde265 stopped decoding its picture data (") + de265_get_error_text(error) + ")";
      break;
    }
    if (const de265_image* picture = de265_get_next_picture(context.get())) {
      if (const heif_error copied = CopyPicture(picture, decoded.picture); copied.code != heif_error_Ok) return copied;
      decoded.untouchedBlock = HasUntouchedBlock(picture);
      de265_release_next_picture(context.get());
    }
  }
  for (de265_error warning; (warning = de265_get_warning(context.get())) != DE265_OK;) {
    // Of the worker, not of the data: libde265 decodes such a stream on its own.
    if (warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING) continue;
    if (decoded.damage.empty()) {
      decoded.damage = std::string("libde265 decoded its picture data past damage (") + de265_get_error_text(warning) + ")";
    }
  }
  return decoded.picture ? kOk : kNoPicture;
}

bool SamePlanes(heif_image* one, heif_image* other) {
  for (const heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
    if (heif_image_has_channel(one, channel) != heif_image_has_channel(other, channel)) return false;
    if (heif_image_has_channel(one, channel) == 0) continue;
    if (heif_image_get_width(one, channel) != heif_image_get_width(other, channel) ||
        heif_image_get_height(one, channel) != heif_image_get_height(other, channel) ||
        heif_image_get_bits_per_pixel(one, channel) != heif_image_get_bits_per_pixel(other, channel)) {
      return false;
    }
    int oneStride = 0;
    int otherStride = 0;
    const std::uint8_t* oneRow = heif_image_get_plane_readonly(one, channel, &oneStride);
    const std::uint8_t* otherRow = heif_image_get_plane_readonly(other, channel, &otherStride);
    const int height = heif_image_get_height(one, channel);
    const auto rowBytes = static_cast<std::size_t>(heif_image_get_width(one, channel)) *
                          static_cast<std::size_t>((heif_image_get_bits_per_pixel(one, channel) + 7) / 8);
    for (int y = 0; y < height; ++y, oneRow += oneStride, otherRow += otherStride) {
      if (std::memcmp(oneRow, otherRow, rowBytes) != 0) return false;
    }
  }
  return true;
}

const char* Name() { return "libde265, cleared pictures, one thread"; }

int Supports(heif_compression_format format) { return format == heif_compression_HEVC ? kPriority : 0; }

heif_error NewDecoder(void** decoder) {
  auto* made = new (std::nothrow) TDecoder();
  if (made == nullptr) return kNoMemory;
  *decoder = made;
  return kOk;
}

void FreeDecoder(void* decoder) { delete static_cast<TDecoder*>(decoder); }

// NAL units behind their lengths in 4 bytes, checked as libheif's plugin
// checks them; kept for the decode (and for a second one).
heif_error PushData(void* raw, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t at = 0; at < size;) {
    if (size - at < 4) return kEndOfData;
    const std::uint32_t unit = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (unit > size - at - 4) return kEndOfData;
    at += 4 + std::size_t{unit};
  }
  auto& units = static_cast<TDecoder*>(raw)->units;
  try {
    units.insert(units.end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

// A decode whose picture has a block at its planes' level is made once more
// with planes set to another: where the two differ, no slice reached. The
// first decode's picture is the one given, its blocks no slice reached
// mid-gray.
heif_error DecodeImage(void* raw, heif_image** out) {
  const auto& units = static_cast<TDecoder*>(raw)->units;
  TDecoded decoded;
  if (const heif_error error = Decode(units, TFill::kMidLevel, decoded); error.code != heif_error_Ok) return error;
  if (decoded.damage.empty() && decoded.untouchedBlock) {
    TDecoded again;
    if (const heif_error error = Decode(units, TFill::kZero, again); error.code != heif_error_Ok) return error;
    if (!SamePlanes(decoded.picture.get(), again.picture.get())) {
      decoded.damage = "blocks of its picture are missing from its picture data (they are mid-gray)";
    }
  }
  if (!decoded.damage.empty()) NoteDamage(std::move(decoded.damage));
  *out = decoded.picture.release();
  return kOk;
}

void SetStrictDecoding(void*, int) {}

constexpr heif_decoder_plugin kPlugin{
    3, Name, nullptr, nullptr, Supports, NewDecoder, FreeDecoder, PushData, DecodeImage, SetStrictDecoding,
    "quorvel-libde265",
};

}  // namespace

THevcDamage::THevcDamage() : previous_(currentDamage) { currentDamage = this; }

THevcDamage::~THevcDamage() { currentDamage = previous_; }

void THevcDamage::Note(std::string reason) {
  if (first_.empty()) first_ = std::move(reason);
}

void UseClearedHevcDecoder() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libde265 takes the memory of a picture that SAO filters into another
    // from its default functions, whatever a decoder was given, and that
    // picture's lines become the output's (libde265 1.0.11, image.cc and
    // sao.cc). The defaults are the object this function points to, copied
    // into each picture as it is made: ours, before any decode.
    *const_cast<de265_image_allocation*>(de265_get_default_image_allocation_functions()) = kAllocation;
    heif_register_decoder_plugin(&kPlugin);
  });
}

}  // namespace quorvel::heif

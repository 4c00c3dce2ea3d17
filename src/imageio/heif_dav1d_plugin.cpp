/*
 * Decodes AV1 pictures for libheif through dav1d, as a plugin whose functions libheif calls by
 * pointer. NewDecoder opens a context, PushData copies the coded bytes, DecodeImage runs dav1d
 * until one picture is out and copies its planes into a heif_image, and FreeDecoder releases what
 * is left. The TDecoder handed between them as void* holds the state of one decode. The frame size
 * limit comes from a thread-local that TAv1FrameLimit sets for its scope, so it must be in place
 * on the thread that creates the decoder, before that happens.
 */
#include "imageio/heif_dav1d_plugin_internal.h"

#include <dav1d/dav1d.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "core/bitmap.h"

namespace quorvel::heif {

namespace {

// Above libheif's own dav1d (150) and aom (100): libheif takes the decoder
// that names the highest.
constexpr int kPriority = 200;

constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "Success"};
constexpr heif_error kNoMemory{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                               "dav1d could not allocate memory"};
constexpr heif_error kDamaged{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                              "dav1d found the AV1 data damaged"};
constexpr heif_error kNoDecoder{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                "dav1d could not be started"};
constexpr heif_error kTooLarge{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                               "its AV1 data is coded at more pixels than the picture's size allows"};
constexpr heif_error kUnknownLayout{heif_error_Decoder_plugin_error, heif_suberror_Unsupported_color_conversion,
                                    "dav1d gave an unknown pixel layout"};

constexpr auto kMaxFramePixels = static_cast<unsigned>(Bitmap::kMaxPixels);
thread_local unsigned frameSizeLimit = kMaxFramePixels;  // TAv1FrameLimit

// State of one decode. A data.sz other than 0 means pushed bytes that dav1d has not taken over
// yet, which FreeDecoder must then release.
struct TDecoder {
  Dav1dContext* context = nullptr;
  Dav1dData data{};
  // The limit the context was opened with, kept because the thread-local may have changed by the
  // time Failure compares against it.
  unsigned frameSizeLimit = kMaxFramePixels;
  std::uint64_t largestFrame = 0;  // as the sequence header says, 0 when it says nothing
};

const char* Name() { return "dav1d, quiet, one thread"; }

int Supports(heif_compression_format format) { return format == heif_compression_AV1 ? kPriority : 0; }

heif_error NewDecoder(void** decoder) {
  auto* made = new (std::nothrow) TDecoder();
  if (made == nullptr) return kNoMemory;
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.n_threads = 1;
  // With a delay of one frame dav1d hands a picture out without waiting for later ones; with
  // all_layers off it gives only the highest spatial layer.
  settings.max_frame_delay = 1;
  settings.all_layers = 0;
  settings.frame_size_limit = frameSizeLimit;
  made->frameSizeLimit = frameSizeLimit;
  settings.logger.callback = nullptr;  // nothing to the terminal
  if (dav1d_open(&made->context, &settings) != 0) {
    delete made;
    return kNoDecoder;
  }
  *decoder = made;
  return kOk;
}

void FreeDecoder(void* raw) {
  auto* decoder = static_cast<TDecoder*>(raw);
  if (decoder == nullptr) return;
  if (decoder->data.sz != 0) dav1d_data_unref(&decoder->data);
  if (decoder->context != nullptr) dav1d_close(&decoder->context);
  delete decoder;
}

heif_error PushData(void* raw, const void* data, std::size_t size) {
  auto* decoder = static_cast<TDecoder*>(raw);
  // libheif hands a picture's data over in one piece; none is damage that
  // decoding reports.
  if (size == 0) return kOk;
  // Bytes still waiting would lose their only reference if dav1d_data_create overwrote them.
  if (decoder->data.sz != 0) return kDamaged;
  std::uint8_t* copy = dav1d_data_create(&decoder->data, size);
  if (copy == nullptr) return kNoMemory;
  std::memcpy(copy, data, size);
  // Parsed only so that Failure can tell the two errors apart; a header that cannot be read is no
  // error here. The product needs 64 bits: 65536 x 65536 is 4294967296, one more than 32 bits
  // hold.
  Dav1dSequenceHeader sequence{};
  if (dav1d_parse_sequence_header(&sequence, copy, size) == 0) {
    decoder->largestFrame = std::uint64_t(sequence.max_width) * std::uint64_t(sequence.max_height);
  }
  return kOk;
}

// The picture's colour description for libheif's conversion to RGB, as the
// AV1 sequence header gives it; a value libheif does not know stays
// unspecified.
void SetColourDescription(const Dav1dPicture& picture, heif_image* image) {
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  // Without memory for the profile the picture still goes out, just with no colour description.
  if (nclx == nullptr) return;
  heif_nclx_color_profile_set_color_primaries(nclx, static_cast<std::uint16_t>(picture.seq_hdr->pri));
  heif_nclx_color_profile_set_transfer_characteristics(nclx, static_cast<std::uint16_t>(picture.seq_hdr->trc));
  heif_nclx_color_profile_set_matrix_coefficients(nclx, static_cast<std::uint16_t>(picture.seq_hdr->mtrx));
  nclx->full_range_flag = picture.seq_hdr->color_range != 0;
  heif_image_set_nclx_color_profile(image, nclx);
  heif_nclx_color_profile_free(nclx);
}

// Copies the planes into a new heif_image, which passes to the caller through out only on success;
// the picture's reference stays with the caller.
heif_error CopyPicture(const Dav1dPicture& picture, heif_image** out) {
  heif_chroma chroma = heif_chroma_420;
  heif_colorspace colourSpace = heif_colorspace_YCbCr;
  switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I420:
      break;
    case DAV1D_PIXEL_LAYOUT_I422:
      chroma = heif_chroma_422;
      break;
    case DAV1D_PIXEL_LAYOUT_I444:
      chroma = heif_chroma_444;
      break;
    case DAV1D_PIXEL_LAYOUT_I400:
      chroma = heif_chroma_monochrome;
      colourSpace = heif_colorspace_monochrome;
      break;
    default:
      return kUnknownLayout;
  }
  heif_image* image = nullptr;
  if (const heif_error error = heif_image_create(picture.p.w, picture.p.h, colourSpace, chroma, &image);
      error.code != heif_error_Ok) {
    return error;
  }
  SetColourDescription(picture, image);
  constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  const int planes = chroma == heif_chroma_monochrome ? 1 : 3;
  // Rounded up to whole bytes: 8 bits give 15 / 8 = 1, 10 bits give 17 / 8 = 2.
  const int sampleBytes = (picture.p.bpc + 7) / 8;
  for (int plane = 0; plane < planes; ++plane) {
    // Chroma planes of 4:2:0 are half as wide and high, of 4:2:2 half as wide.
    const bool halfWidth = plane > 0 && chroma != heif_chroma_444;
    const bool halfHeight = plane > 0 && chroma == heif_chroma_420;
    // Odd sizes round up, so a 4:2:0 picture 5 wide has chroma rows of 3 samples.
    const int width = halfWidth ? (picture.p.w + 1) / 2 : picture.p.w;
    const int height = halfHeight ? (picture.p.h + 1) / 2 : picture.p.h;
    if (const heif_error error = heif_image_add_plane(image, kChannels[plane], width, height, picture.p.bpc);
        error.code != heif_error_Ok) {
      heif_image_release(image);
      return error;
    }
    int stride = 0;
    std::uint8_t* to = heif_image_get_plane(image, kChannels[plane], &stride);
    const auto* from = static_cast<const std::uint8_t*>(picture.data[plane]);
    // dav1d keeps one stride for luma and one shared by both chroma planes. Either may differ from
    // libheif's, hence the copy row by row.
    const std::ptrdiff_t fromStride = picture.stride[plane > 0 ? 1 : 0];
    for (int y = 0; y < height; ++y) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(stride) * y, from + fromStride * y,
                  static_cast<std::size_t>(width) * static_cast<std::size_t>(sampleBytes));
    }
  }
  *out = image;
  return kOk;
}

// A failed decode is damage, or a frame above the limit, which dav1d
// refused.
heif_error Failure(const TDecoder& decoder) {
  // An unread sequence header leaves largestFrame at 0, which exceeds no limit and so counts as
  // damage.
  return decoder.largestFrame > decoder.frameSizeLimit ? kTooLarge : kDamaged;
}

heif_error DecodeImage(void* raw, heif_image** out) {
  auto* decoder = static_cast<TDecoder*>(raw);
  Dav1dPicture picture{};
  // Data in until the picture comes out; at the end of the data, what dav1d
  // still holds is drained.
  for (bool drained = false;;) {
    const int sent = dav1d_send_data(decoder->context, &decoder->data);
    // EAGAIN here means dav1d takes no more until a picture is fetched, so the loop goes on to ask
    // for one.
    if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) return Failure(*decoder);
    const int got = dav1d_get_picture(decoder->context, &picture);
    if (got == 0) break;
    // EAGAIN here asks for more data. The first one after the data has run out allows one more
    // round; a second means no picture will come, and ends the loop.
    if (got != DAV1D_ERR(EAGAIN) || drained) return Failure(*decoder);
    drained = decoder->data.sz == 0;
  }
  const heif_error result = CopyPicture(picture, out);
  dav1d_picture_unref(&picture);
  return result;
}

void SetStrictDecoding(void*, int) {}

// Registered by address, so it must outlive libheif's use of it, as a namespace-scope constant
// does.
constexpr heif_decoder_plugin kPlugin{
    3, Name, nullptr, nullptr, Supports, NewDecoder, FreeDecoder, PushData, DecodeImage, SetStrictDecoding,
    "quorvel-dav1d",
};

}  // namespace

// The minimum is taken before the cast, as 4294967297 would otherwise wrap to 1. Keeping the
// previous limit lets scopes nest, provided they end in reverse order on the same thread.
TAv1FrameLimit::TAv1FrameLimit(std::uint64_t pixels) : previous_(frameSizeLimit) {
  frameSizeLimit = static_cast<unsigned>(std::min<std::uint64_t>(pixels, kMaxFramePixels));
}

TAv1FrameLimit::~TAv1FrameLimit() { frameSizeLimit = previous_; }

void UseQuietAv1Decoder() {
  static std::once_flag once;
  std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
}

}  // namespace quorvel::heif

#include "imageio/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/exif_orientation.h"
#include "imageio/pixel_rules_internal.h"
#include "imageio/reader_support_internal.h"

namespace quorvel {

namespace {

constexpr std::size_t kRgbaBytes = 4;
// An animated file's first frame: libwebp's animation decoder keeps the
// canvas twice in RGBA (this frame and the one before).
constexpr std::size_t kAnimationBytesPerPixel = 2 * kRgbaBytes;
constexpr const char* kCutShort = "the file ends before its picture does";
// Some writers keep the prefix of a JPEG's Exif marker in the EXIF chunk.
constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};

struct TDemuxerDelete {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct TAnimationDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct TIncrementalDecoderDelete {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// Words for a failed decode. Check deals with success and lack of memory before it calls this, so
// the default stands for the remaining failures.
std::string StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return kCutShort;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "it uses a feature libwebp cannot decode";
    case VP8_STATUS_INVALID_PARAM:
      return "libwebp refused to decode it (invalid parameter)";
    default:
      return "its picture data are damaged";
  }
}

class TWebpPictureReader final : public TPictureReader {
 public:
  const TPictureHeader& Header() const override { return header_; }

  Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) override {
    name_.CheckWholePicture(header_.width, header_.height);
    name_.CheckDecodeBuffer(header_.width, header_.height, DecodeBufferBytes(),
                            animated_ ? "an animation" : lossless_ ? "a lossless picture" : "a picture with alpha");
    if (animated_) return ReadFirstFrame(request, buffer);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw name_.Fault("the libwebp found at run time is not the one built with");
    Check(WebPGetFeatures(file_.data(), file_.size(), &config.input));
    const TRowsSize size = DecodedSize(request);
    if (size.width != header_.width || size.height != header_.height) {
      config.options.use_scaling = 1;
      config.options.scaled_width = size.width;
      config.options.scaled_height = size.height;
    }
    SetUpWholePicture(buffer, size.width, size.height, true);
    WebPRGBABuffer& out = config.output.u.RGBA;
    config.output.is_external_memory = 1;
    if (!hasAlpha_) {
      // Straight into the raster, whose rows lie top first at a positive
      // stride.
      config.output.colorspace = MODE_BGR;
      out.rgba = buffer.ScanLine(0);
      out.stride = static_cast<int>(buffer.RowStride());
      out.size = buffer.RowBytes() * static_cast<std::size_t>(size.height);
      const std::int32_t rows = Decode(config);
      GiveMissingRows(buffer, rows);
      return buffer;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * kRgbaBytes;
    ResizeDecodeBuffer(rgba_, rowBytes * static_cast<std::size_t>(size.height));
    config.output.colorspace = MODE_RGBA;
    out.rgba = rgba_.data();
    out.stride = static_cast<int>(rowBytes);
    out.size = rgba_.size();
    const std::int32_t rows = Decode(config);
    for (std::int32_t y = rows; y < size.height; ++y) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(size.width); ++x) {
        std::uint8_t* pixel = rgba_.data() + rowBytes * static_cast<std::size_t>(y) + x * kRgbaBytes;
        std::fill_n(pixel, 3, kMissingLevel);
        pixel[3] = 0xFF;  // opaque: a gap in the picture, not a transparent part of it
      }
    }
    for (std::int32_t y = 0; y < size.height; ++y) {
      pixel_rules::Rgba8ToBgr(rgba_.data() + rowBytes * static_cast<std::size_t>(y), size.width,
                              request.background, buffer.ScanLine(y));
    }
    return buffer;
  }

  // What libwebp and the reader hold beside the raster: the canvases of an
  // animation; a lossless picture's ARGB, which libwebp decodes whole; a
  // lossy picture's alpha plane, also whole; the RGBA picture alpha is
  // composited from.
  std::uint64_t DecodeBufferBytes() const override {
    const std::uint64_t pixels = std::uint64_t(header_.width) * std::uint64_t(header_.height);
    if (animated_) return pixels * (kAnimationBytesPerPixel + (lossless_ ? kRgbaBytes : 0));
    if (lossless_) return pixels * (kRgbaBytes + (hasAlpha_ ? kRgbaBytes : 0));
    return hasAlpha_ ? pixels * (kRgbaBytes + 1) : 0;
  }

 protected:
  void OpenFile(const std::string& path) override {
    header_ = {};
    demuxer_.reset();
    name_.path = path;
    ReadWholeFile(path, file_);
    if (file_.empty()) throw name_.Fault("the file is empty");
    const WebPData data{file_.data(), file_.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    demuxer_.reset(WebPDemuxPartial(&data, &state));
    if (state == WEBP_DEMUX_PARSE_ERROR) throw name_.Fault("its RIFF container is damaged");
    // A still picture cut short after its header is decoded as far as it
    // goes.
    if (!demuxer_ || state == WEBP_DEMUX_PARSING_HEADER) throw name_.Fault(kCutShort);
    header_.width = static_cast<std::int32_t>(WebPDemuxGetI(demuxer_.get(), WEBP_FF_CANVAS_WIDTH));
    header_.height = static_cast<std::int32_t>(WebPDemuxGetI(demuxer_.get(), WEBP_FF_CANVAS_HEIGHT));
    animated_ = (WebPDemuxGetI(demuxer_.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    if (header_.width <= 0 || header_.height <= 0 || (animated_ && state != WEBP_DEMUX_DONE)) {
      throw name_.Fault(kCutShort);
    }
    ReadFirstFrameKind();
    header_.iccProfile = Chunk("ICCP");
    header_.metadata.exif = Chunk("EXIF");
    if (header_.metadata.exif.size() >= sizeof kExifPrefix &&
        std::equal(std::begin(kExifPrefix), std::end(kExifPrefix), header_.metadata.exif.begin())) {
      header_.metadata.exif.erase(header_.metadata.exif.begin(), header_.metadata.exif.begin() + sizeof kExifPrefix);
    }
    header_.pendingTurn = ReadExifOrientation(header_.metadata.exif);
  }

 private:
  void Check(VP8StatusCode status) const {
    if (status == VP8_STATUS_OK) return;
    if (status == VP8_STATUS_OUT_OF_MEMORY) throw EOutOfMemory();
    throw name_.Fault(StatusText(status));
  }

  // Decodes the still picture as config says into its output; returns the
  // rows it gave, all of them for a sound file. Of a file cut short or
  // damaged, libwebp's incremental decoder gives the rows before the fault,
  // and the picture is damaged; with no row, it fails.
  std::int32_t Decode(WebPDecoderConfig& config) {
    const VP8StatusCode status = WebPDecode(file_.data(), file_.size(), &config);
    const int height = config.options.use_scaling != 0 ? config.options.scaled_height : header_.height;
    if (status == VP8_STATUS_OK) return height;
    if (status == VP8_STATUS_OUT_OF_MEMORY) throw EOutOfMemory();
    int rows = 0;
    const std::unique_ptr<WebPIDecoder, TIncrementalDecoderDelete> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) throw EOutOfMemory();
    const VP8StatusCode partial = WebPIUpdate(decoder.get(), file_.data(), file_.size());
    if (partial == VP8_STATUS_OUT_OF_MEMORY) throw EOutOfMemory();
    if (WebPIDecGetRGB(decoder.get(), &rows, nullptr, nullptr, nullptr) == nullptr || rows <= 0) Check(status);
    rows = std::min(rows, height);
    const std::string fault = partial == VP8_STATUS_SUSPENDED || partial == VP8_STATUS_OK ? kCutShort : StatusText(partial);
    NoteDamage(name_.Text(rows == height ? fault : fault + ": its rows from " + std::to_string(rows) + " on are missing"));
    return rows;
  }

  // Whether the first frame has alpha (an animation always may), and is
  // lossless.
  void ReadFirstFrameKind() {
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer_.get(), 1, &frame)) throw name_.Fault("it holds no picture");
    hasAlpha_ = animated_ || frame.has_alpha != 0;
    WebPBitstreamFeatures features;
    lossless_ = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK &&
                features.format == 2;
    WebPDemuxReleaseIterator(&frame);
  }

  std::vector<std::uint8_t> Chunk(const char fourcc[4]) const {
    std::vector<std::uint8_t> payload;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer_.get(), fourcc, 1, &chunk)) {
      // Copied, because the iterator points into file_, which the next Open replaces. A file
      // without the chunk gives an empty vector.
      payload.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return payload;
  }

  // The size the still picture decodes to: twice the target's where that is
  // smaller than its own and fast asks for it, else its own.
  TRowsSize DecodedSize(const TDecodeRequest& request) const {
    const TRowsSize full{header_.width, header_.height};
    if (!request.fast || request.targetWidth < 1 || request.targetHeight < 1) return full;
    // Doubled in 64 bits, as twice a large target may not fit 32. A 4000 x 3000 picture with
    // target 800 x 600 decodes to 1600 x 1200; with target 2000 x 1500 it decodes in full, since
    // one side reaching its own size is enough for that.
    const std::int64_t width = std::int64_t{request.targetWidth} * 2;
    const std::int64_t height = std::int64_t{request.targetHeight} * 2;
    if (width >= full.width || height >= full.height) return full;
    return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  }

  // The first frame on its canvas, as libwebp's animation decoder composes
  // it: the canvas starts transparent, whatever background colour the file
  // names, as the format advises.
  Bitmap& ReadFirstFrame(const TDecodeRequest& request, Bitmap& buffer) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw name_.Fault("the libwebp found at run time is not the one built with");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{file_.data(), file_.size()};
    const std::unique_ptr<WebPAnimDecoder, TAnimationDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) throw name_.Fault("its animation is damaged");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) throw name_.Fault("its first frame is damaged");
    SetUpWholePicture(buffer, header_.width, header_.height);
    const std::size_t rowBytes = static_cast<std::size_t>(header_.width) * kRgbaBytes;
    for (std::int32_t y = 0; y < header_.height; ++y) {
      pixel_rules::Rgba8ToBgr(canvas + rowBytes * static_cast<std::size_t>(y), header_.width, request.background,
                              buffer.ScanLine(y));
    }
    return buffer;
  }

  TNamedFile name_{"WebP", {}};
  std::vector<std::uint8_t> file_;  // the whole file: the demuxer points into it
  std::unique_ptr<WebPDemuxer, TDemuxerDelete> demuxer_;
  TPictureHeader header_;
  bool animated_ = false;
  bool hasAlpha_ = false;
  bool lossless_ = false;  // the first frame is VP8L
  std::vector<std::uint8_t> rgba_;  // a picture with alpha as decoded, before it is composited
};

}  // namespace

bool IsWebpFile(std::span<const std::uint8_t> firstBytes) {
  // The length test guards both comparisons. Bytes 4 to 7 hold the RIFF size, which differs from
  // file to file and is skipped.
  return firstBytes.size() >= 12 && std::memcmp(firstBytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(firstBytes.data() + 8, "WEBP", 4) == 0;
}

std::unique_ptr<TPictureReader> MakeWebpReader() { return std::make_unique<TWebpPictureReader>(); }

}  // namespace quorvel

#include "imageio/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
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

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// What libspng may keep of the chunks beside the pixels (the colour profile
// decompressed, Exif, text), each and all together: enough for any real
// profile, and a bound for a small file that inflates to gigabytes. Pixel
// data of any length streams through.
constexpr std::size_t kChunkBytes = std::size_t{64} << 20;
// libspng takes a chunk's memory as its length says before it reads it, and
// a file of a few hundred bytes can say 64 MiB. What the chunks hold comes
// from the file, deflate expanding it at most 1032 times: the bound for a
// small file.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// The widest picture read: a few rows of it in 16 bits take 128 MiB each.
// The height is free, since rows stream.
constexpr std::uint32_t kMaxWidth = std::uint32_t{1} << 24;
constexpr std::uint32_t kMaxHeight = 0x7FFFFFFF;

enum TColourType : std::uint8_t { ctGray = 0, ctPalette = 3, ctGrayAlpha = 4, ctRgbAlpha = 6 };

// What a libspng error means to the user, with the library's own words
// where they add something.
std::string FaultText(int result) {
  const std::string library = spng_strerror(result);
  switch (result) {
    case SPNG_IO_EOF: return "the file ends before its picture does";
    case SPNG_ESIGNATURE: return "no PNG signature: not a PNG file";
    case SPNG_EIDAT_TOO_SHORT: return "its pixel data ends before the picture does";
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB: return "its pixel data is damaged (" + library + ")";
    case SPNG_ECHUNK_CRC: return "a checksum does not match: the file is damaged";
    case SPNG_EUSER_WIDTH:
      return "wider than the " + std::to_string(kMaxWidth) + " pixels a picture may be (" + library + ")";
    default: return library;
  }
}

struct TContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using TContext = std::unique_ptr<spng_ctx, TContextFree>;

// The open file, handed to libspng as it asks.
struct TInput {
  TFileReader file;
  int readError = 0;  // errno of a failed read
};

int ReadFromFile(spng_ctx*, void* user, void* destination, std::size_t length) {
  auto& input = *static_cast<TInput*>(user);
  const long long got = input.file.ReadFully(destination, length);
  if (got < 0) {
    input.readError = errno;
    return SPNG_IO_ERROR;
  }
  return static_cast<std::size_t>(got) == length ? 0 : SPNG_IO_EOF;
}

class TPngPictureReader final : public TPictureReader {
 public:
  const TPictureHeader& Header() const override { return header_; }

  bool GivesRows() const override { return ihdr_.interlace_method == SPNG_INTERLACE_NONE; }

  Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) override {
    name_.CheckWholePicture(header_.width, header_.height);
    if (GivesRows()) return ReadRowsInto(*this, request, buffer);
    // Interlaced: the passes fill the rows out of order, so the decoded
    // picture is held whole first.
    Begin(request);
    const std::uint64_t bytes = DecodedBytes(format_);
    name_.CheckDecodeBuffer(header_.width, header_.height, bytes, "an interlaced picture");
    buffer.ResetForOverwrite(header_.width, header_.height, TPixelFormat::pf24bit);
    std::vector<std::uint16_t> decoded;
    ResizeDecodeBuffer(decoded, (bytes + 1) / 2);
    Check(spng_decode_image(context_.get(), decoded.data(), static_cast<std::size_t>(bytes), format_,
                            SPNG_DECODE_TRNS));
    const auto* rows = reinterpret_cast<const std::uint8_t*>(decoded.data());
    for (std::int32_t y = 0; y < header_.height; ++y) {
      ToBgr(rows + DecodedRowBytes() * static_cast<std::size_t>(y), buffer.ScanLine(y));
    }
    return buffer;
  }

  // An interlaced file's decoded pixels, in the larger of its formats.
  std::uint64_t DecodeBufferBytes() const override { return GivesRows() ? 0 : DecodedBytes(FormatFor(ihdr_)); }

 protected:
  void OpenFile(const std::string& path) override {
    header_ = {};
    context_.reset();
    name_.path = path;
    input_.file.Open(path);
    // Told apart here, so that a short file of another kind is not taken for
    // a PNG file cut short.
    std::uint8_t first[sizeof kSignature] = {};
    const long long got = input_.file.Read(first, sizeof first);
    if (got < 0) throw EReadError(errno);
    if (!IsPngFile(std::span(first, static_cast<std::size_t>(got)))) Check(SPNG_ESIGNATURE);
    Restart();
    spng_ihdr ihdr{};
    Check(spng_get_ihdr(context_.get(), &ihdr));
    ihdr_ = ihdr;
    header_.width = static_cast<std::int32_t>(ihdr.width);
    header_.height = static_cast<std::int32_t>(ihdr.height);
    spng_iccp iccp{};
    if (Check(spng_get_iccp(context_.get(), &iccp), SPNG_ECHUNKAVAIL)) {
      const auto* profile = reinterpret_cast<const std::uint8_t*>(iccp.profile);
      header_.iccProfile.assign(profile, profile + iccp.profile_len);
    }
    spng_exif exif{};
    if (Check(spng_get_exif(context_.get(), &exif), SPNG_ECHUNKAVAIL)) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(exif.data);
      header_.metadata.exif.assign(data, data + exif.length);
      header_.pendingTurn = ReadExifOrientation(header_.metadata.exif);
    }
  }

  TRowsSize BeginRows(const TDecodeRequest& request) override {
    Begin(request);
    Check(spng_decode_image(context_.get(), nullptr, 0, format_, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    return {header_.width, header_.height};
  }

  std::int32_t DecodeRows(std::span<std::uint8_t* const> rows) override {
    std::int32_t done = 0;
    for (std::uint8_t* row : rows) {
      // Opaque 8-bit pictures decode straight into the row; the others
      // through the decoded row, which is composited into it.
      void* decoded = format_ == SPNG_FMT_RGB8 ? static_cast<void*>(row) : static_cast<void*>(decodedRow_.data());
      const int result = spng_decode_row(context_.get(), decoded, DecodedRowBytes());
      // The last row comes with SPNG_EOI; chunks after the pixels are not
      // read, so a file that lacks only its end still gives its picture.
      if (result != SPNG_EOI) Check(result);
      ToBgr(decoded, row);
      ++done;
    }
    return done;
  }

 private:
  // The format libspng decodes into: 16-bit files keep their 16 bits for
  // the rounding; transparency needs alpha; the rest is plain RGB.
  static spng_format FormatFor(const spng_ihdr& ihdr) {
    if (ihdr.bit_depth == 16) return SPNG_FMT_RGBA16;
    return SPNG_FMT_RGBA8;
  }
  static std::size_t PixelBytes(int format) {
    return format == SPNG_FMT_RGBA16 ? 8 : format == SPNG_FMT_RGBA8 ? 4 : 3;
  }
  std::size_t DecodedRowBytes() const { return static_cast<std::size_t>(header_.width) * PixelBytes(format_); }
  std::uint64_t DecodedBytes(int format) const {
    return static_cast<std::uint64_t>(header_.width) * static_cast<std::uint64_t>(header_.height) *
           PixelBytes(format);
  }

  // A fresh libspng context on the file from its first byte: libspng
  // decodes a picture once per context.
  void Restart() {
    context_.reset(spng_ctx_new(0));
    if (!context_) throw EOutOfMemory();
    if (!input_.file.Rewind()) throw EReadError(errno);
    input_.readError = 0;
    const auto chunkBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, input_.file.Size() * kMaxInflateRatio));
    Check(spng_set_chunk_limits(context_.get(), chunkBytes, chunkBytes));
    Check(spng_set_image_limits(context_.get(), kMaxWidth, kMaxHeight));
    Check(spng_set_png_stream(context_.get(), ReadFromFile, &input_));
  }

  void Begin(const TDecodeRequest& request) {
    Restart();
    background_ = request.background;
    format_ = FormatFor(ihdr_);
    if (format_ == SPNG_FMT_RGBA8 && !HasTransparency()) format_ = SPNG_FMT_RGB8;
    decodedRow_.resize((DecodedRowBytes() + 1) / 2);
  }

  bool HasTransparency() {
    if (ihdr_.color_type == ctGrayAlpha || ihdr_.color_type == ctRgbAlpha) return true;
    spng_trns trns{};
    return Check(spng_get_trns(context_.get(), &trns), SPNG_ECHUNKAVAIL);
  }

  void ToBgr(const void* decoded, std::uint8_t* row) const {
    switch (format_) {
      case SPNG_FMT_RGBA16:
        pixel_rules::Rgba16ToBgr(static_cast<const std::uint16_t*>(decoded), header_.width, background_, row);
        break;
      case SPNG_FMT_RGBA8:
        pixel_rules::Rgba8ToBgr(static_cast<const std::uint8_t*>(decoded), header_.width, background_, row);
        break;
      default:
        pixel_rules::RgbToBgr(static_cast<const std::uint8_t*>(decoded), header_.width, row);
        break;
    }
  }

  // Throws for a libspng result other than 0; absent (a code that only says
  // a chunk is missing) gives false instead.
  bool Check(int result, int absent = 0) const {
    if (result == 0) return true;
    if (absent != 0 && result == absent) return false;
    if (result == SPNG_IO_ERROR && input_.readError != 0) throw EReadError(input_.readError);
    if (result == SPNG_EMEM) throw EOutOfMemory();
    throw name_.Fault(FaultText(result));
  }

  TInput input_;
  TContext context_;
  TNamedFile name_{"PNG", {}};
  TPictureHeader header_;
  spng_ihdr ihdr_{};
  spng_format format_ = SPNG_FMT_RGB8;
  TRgbColour background_;
  std::vector<std::uint16_t> decodedRow_;  // 16-bit aligned for RGBA16
};

}  // namespace

bool IsPngFile(std::span<const std::uint8_t> firstBytes) {
  return firstBytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature),
                                                              firstBytes.begin());
}

std::unique_ptr<TPictureReader> MakePngReader() { return std::make_unique<TPngPictureReader>(); }

}  // namespace quorvel

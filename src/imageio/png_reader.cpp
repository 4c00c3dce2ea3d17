#include "imageio/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cctype>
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

// The chunks of the stream libspng reads, followed byte by byte as they
// pass: libspng is told to take the picture's chunks whatever their
// checksums say, so that damaged pixel data is decoded past, and to leave
// out other chunks whose checksums do not match, as it always did; every
// checksum is checked here too, so that the damage is said. And whether the
// file's end (IEND) came.
class TChunkWatch {
 public:
  void Reset() { *this = TChunkWatch{}; }

  void Feed(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Take(bytes[i]);
  }
  // The type of the first chunk whose checksum does not match; empty: none.
  const std::string& FirstMismatch() const { return mismatch_; }
  bool SawEnd() const { return sawEnd_; }

 private:
  enum class TPart : std::uint8_t { ptSignature, ptLength, ptType, ptData, ptChecksum };

  void Take(std::uint8_t byte) {
    switch (part_) {
      case TPart::ptSignature:
        if (++count_ == sizeof kSignature) Next(TPart::ptLength);
        return;
      case TPart::ptLength:
        length_ = (length_ << 8) | byte;
        if (++count_ == 4) Next(TPart::ptType);
        return;
      case TPart::ptType:
        type_[count_] = static_cast<char>(byte);
        crc_ = Crc(crc_, byte);
        if (++count_ == 4) Next(length_ == 0 ? TPart::ptChecksum : TPart::ptData);
        return;
      case TPart::ptData:
        crc_ = Crc(crc_, byte);
        if (++count_ == length_) Next(TPart::ptChecksum);
        return;
      case TPart::ptChecksum:
        stored_ = (stored_ << 8) | byte;
        if (++count_ < 4) return;
        if ((crc_ ^ 0xFFFFFFFFu) != stored_ && mismatch_.empty()) mismatch_.assign(type_, 4);
        if (std::memcmp(type_, "IEND", 4) == 0) sawEnd_ = true;
        length_ = 0;
        stored_ = 0;
        crc_ = 0xFFFFFFFFu;
        Next(TPart::ptLength);
        return;
    }
  }
  void Next(TPart part) {
    part_ = part;
    count_ = 0;
  }
  // CRC-32 as PNG takes it (ISO 3309), a bit at a time: the data of a
  // damaged file's chunks is all it runs over in earnest.
  static std::uint32_t Crc(std::uint32_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
  }

  TPart part_ = TPart::ptSignature;
  std::uint32_t count_ = 0;
  std::uint32_t length_ = 0;
  std::uint32_t stored_ = 0;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  char type_[4] = {};
  std::string mismatch_;
  bool sawEnd_ = false;
};

// The open file, handed to libspng as it asks, watched on the way.
struct TInput {
  TFileReader file;
  TChunkWatch chunks;
  int readError = 0;  // errno of a failed read
};

int ReadFromFile(spng_ctx*, void* user, void* destination, std::size_t length) {
  auto& input = *static_cast<TInput*>(user);
  const long long got = input.file.ReadFully(destination, length);
  if (got < 0) {
    input.readError = errno;
    return SPNG_IO_ERROR;
  }
  input.chunks.Feed(static_cast<const std::uint8_t*>(destination), static_cast<std::size_t>(got));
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
    // What the passes of a damaged file do not reach is opaque gray.
    FillMissing(decoded);
    const int result = spng_decode_image(context_.get(), decoded.data(), static_cast<std::size_t>(bytes), format_,
                                         SPNG_DECODE_TRNS);
    if (result == 0) {
      FinishChunks();
    } else {
      CheckResource(result);
      NoteDamage(DataFault(result, ""));
    }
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
    rowsDecoded_ = 0;
    return {header_.width, header_.height};
  }

  std::int32_t DecodeRows(std::span<std::uint8_t* const> rows) override {
    std::int32_t done = 0;
    for (std::uint8_t* row : rows) {
      // Opaque 8-bit pictures decode straight into the row; the others
      // through the decoded row, which is composited into it.
      void* decoded = format_ == SPNG_FMT_RGB8 ? static_cast<void*>(row) : static_cast<void*>(decodedRow_.data());
      const int result = spng_decode_row(context_.get(), decoded, DecodedRowBytes());
      if (result != 0 && result != SPNG_EOI) {
        // Rows that came before the damage stay; with none, there is no
        // picture.
        CheckResource(result);
        if (rowsDecoded_ == 0) Check(result);
        EndPictureData(DataFault(result, " from row " + std::to_string(rowsDecoded_) + " on"));
        return done;
      }
      ToBgr(decoded, row);
      ++done;
      ++rowsDecoded_;
      // The last row comes with SPNG_EOI; the chunks after it are read to
      // the file's end, where damage there shows.
      if (result == SPNG_EOI) FinishChunks();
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
  // decodes a picture once per context. The chunk watch says what
  // checksums do not match.
  void Restart() {
    context_.reset(spng_ctx_new(0));
    if (!context_) throw EOutOfMemory();
    if (!input_.file.Rewind()) throw EReadError(errno);
    input_.readError = 0;
    input_.chunks.Reset();
    Check(spng_set_crc_action(context_.get(), SPNG_CRC_USE, SPNG_CRC_DISCARD));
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
  bool Check(int result, int absent = 0) {
    if (result == 0) return true;
    if (absent != 0 && result == absent) return false;
    CheckResource(result);
    throw name_.Fault(FaultText(result));
  }
  // Throws for a result that is no fault of the file: a read that failed,
  // memory that ran out.
  void CheckResource(int result) const {
    if (result == SPNG_IO_ERROR && input_.readError != 0) throw EReadError(input_.readError);
    if (result == SPNG_EMEM) throw EOutOfMemory();
  }
  // Damage decoded past, from where it begins: the words of the fault.
  std::string DataFault(int result, const std::string& where) const {
    return name_.Text("its pixel data cannot be decoded" + where + ": " + FaultText(result));
  }

  // After the picture: the chunks up to the file's end, whose damage (and
  // any checksum that did not match on the way) is noted, not a failure.
  void FinishChunks() {
    const int result = spng_decode_chunks(context_.get());
    CheckResource(result);
    if (const std::string& chunk = input_.chunks.FirstMismatch(); !chunk.empty()) {
      // A chunk of a lower-case first letter is ancillary: left out.
      const bool leftOut = std::islower(static_cast<unsigned char>(chunk[0])) != 0;
      NoteDamage(name_.Text("the checksum of its " + chunk + " chunk does not match" +
                            (leftOut ? ": the chunk is left out" : "")));
    }
    if (result == SPNG_IO_EOF || (result == 0 && !input_.chunks.SawEnd())) {
      NoteDamage(name_.Text("the file ends before its end chunk (IEND)"));
    } else if (result != 0) {
      NoteDamage(name_.Text("after its pixel data: " + FaultText(result)));
    }
  }

  // A decoded buffer of format_'s pixels as opaque kMissingLevel gray.
  void FillMissing(std::vector<std::uint16_t>& decoded) const {
    auto* bytes = reinterpret_cast<std::uint8_t*>(decoded.data());
    const std::size_t size = decoded.size() * 2;
    const std::size_t pixel = PixelBytes(format_);
    for (std::size_t at = 0; at + pixel <= size; at += pixel) {
      std::fill_n(bytes + at, pixel, kMissingLevel);
      // Alpha at its most: 0xFF, or 0xFFFF in 16 bits.
      if (format_ == SPNG_FMT_RGBA8) bytes[at + 3] = 0xFF;
      if (format_ == SPNG_FMT_RGBA16) bytes[at + 6] = bytes[at + 7] = 0xFF;
    }
  }

  TInput input_;
  TContext context_;
  TNamedFile name_{"PNG", {}};
  TPictureHeader header_;
  spng_ihdr ihdr_{};
  spng_format format_ = SPNG_FMT_RGB8;
  TRgbColour background_;
  std::vector<std::uint16_t> decodedRow_;  // 16-bit aligned for RGBA16
  std::int32_t rowsDecoded_ = 0;           // of the row decode in progress
};

}  // namespace

bool IsPngFile(std::span<const std::uint8_t> firstBytes) {
  return firstBytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature),
                                                              firstBytes.begin());
}

std::unique_ptr<TPictureReader> MakePngReader() { return std::make_unique<TPngPictureReader>(); }

}  // namespace quorvel

#include "imageio/heif_reader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/heif_parts_internal.h"
#include "imageio/heif_dav1d_plugin_internal.h"
#include "imageio/heif_hevc_plugin_internal.h"
#include "imageio/heif_transformations_internal.h"
#include "imageio/pixel_rules_internal.h"
#include "imageio/reader_support_internal.h"

namespace quorvel {

namespace {

// The Exif block of a HEIF starts with the offset of the TIFF header
// behind these 4 bytes (ISO/IEC 23008-12, A.2.1).
constexpr std::size_t kExifOffsetBytes = 4;
// A depth map or a grid's tiles are decoded on the calling thread: the run
// decodes one picture per worker.
constexpr int kDecodingThreads = 0;
// A picture the primary one is made of (a grid's tile, an alpha plane, the
// primary itself) may be coded at more pixels than the whole: its sides are
// rounded up to whole coding blocks, and a grid's last tiles reach past its
// edges. By up to this many pixels on each side, or to this many pixels in
// all for a small picture; libde265 allocates what the coding says.
constexpr std::uint64_t kCodedMarginPixels = 64;
constexpr std::uint64_t kMinCodedPixels = std::uint64_t{1} << 20;
// The least that libheif's limit on each side is set to (a megapixel too).
constexpr int kMinSideLimit = 1024;

// These deleters let unique_ptr own libheif's C objects, so an exception at any point below
// releases them.
struct TContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THandleRelease {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TImageRelease {
  void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct TOptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// The open file, read by libheif at the offsets it asks for.
TFileReader& FileOf(void* user) { return *static_cast<TFileReader*>(user); }

std::int64_t FilePosition(void* user) { return static_cast<std::int64_t>(FileOf(user).Position()); }

int ReadFromFile(void* data, std::size_t size, void* user) {
  return FileOf(user).ReadFully(data, size) == static_cast<long long>(size) ? 0 : -1;
}

int SeekInFile(std::int64_t position, void* user) {
  return position >= 0 && FileOf(user).Seek(static_cast<std::uint64_t>(position)) ? 0 : -1;
}

heif_reader_grow_status WaitForFileSize(std::int64_t targetSize, void* user) {
  return targetSize < 0 || static_cast<std::uint64_t>(targetSize) > FileOf(user).Size()
             ? heif_reader_grow_status_size_beyond_eof
             : heif_reader_grow_status_size_reached;
}

constexpr heif_reader kFileReader{1, FilePosition, ReadFromFile, SeekInFile, WaitForFileSize};

// The brands of a file type box at the start of firstBytes: the major one
// and the compatible ones, as far as firstBytes reach.
std::vector<std::string_view> Brands(std::span<const std::uint8_t> firstBytes) {
  std::vector<std::string_view> brands;
  // 12 bytes cover the box's length, its type and the major brand; with fewer there is nothing to
  // compare.
  if (firstBytes.size() < 12 || std::memcmp(firstBytes.data() + 4, "ftyp", 4) != 0) return brands;
  // The box's own big-endian length ends the list, so bytes of the next box are not taken for
  // brands. A box of 24 bytes has compatible brands at 16 and 20.
  const std::size_t boxBytes = std::min<std::size_t>(
      firstBytes.size(), (std::size_t{firstBytes[0]} << 24) | (std::size_t{firstBytes[1]} << 16) |
                             (std::size_t{firstBytes[2]} << 8) | firstBytes[3]);
  const auto* text = reinterpret_cast<const char*>(firstBytes.data());
  // The brands are views into firstBytes and must not outlive it.
  brands.emplace_back(text + 8, 4);
  // After the major brand, the minor version, then the compatible brands.
  for (std::size_t at = 16; at + 4 <= boxBytes; at += 4) brands.emplace_back(text + at, 4);
  return brands;
}

bool HasBrand(const std::vector<std::string_view>& brands, std::span<const std::string_view> wanted) {
  return std::any_of(brands.begin(), brands.end(), [&](std::string_view brand) {
    return std::find(wanted.begin(), wanted.end(), brand) != wanted.end();
  });
}

constexpr std::string_view kAvifBrands[] = {"avif", "avis"};
// HEVC-coded pictures, and HEIF's own brands of any coding.
constexpr std::string_view kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};

// The coding of an item type libheif 1.15 cannot decode as people name it:
// "JPEG coding, item type 'jpeg'" (namedOnly: only for a coding of
// pictures known by name); empty for a type it decodes, for an item that
// is no picture, and when the file does not say.
std::string UndecodableCoding(const std::string& itemType, bool namedOnly) {
  static constexpr std::string_view kDecoded[] = {"hvc1", "av01", "grid", "iden", "iovl", "Exif", "mime", "uri "};
  static constexpr struct {
    std::string_view type;
    std::string_view coding;
  } kNamed[] = {{"unci", "uncompressed"}, {"jpeg", "JPEG"},        {"j2k1", "JPEG 2000"},
                {"vvc1", "VVC (H.266)"},  {"avc1", "AVC (H.264)"}, {"mski", "mask"}};
  if (itemType.size() != 4 || std::find(std::begin(kDecoded), std::end(kDecoded), itemType) != std::end(kDecoded)) {
    return {};
  }
  for (const auto& named : kNamed) {
    if (itemType == named.type) return std::string(named.coding) + " coding, item type '" + itemType + "'";
  }
  return namedOnly ? std::string() : "item type '" + itemType + "'";
}

// The TIFF bytes of a HEIF Exif block: behind the offset it starts with.
std::vector<std::uint8_t> TiffOfExifBlock(const std::vector<std::uint8_t>& block) {
  if (block.size() < kExifOffsetBytes) return {};
  const std::uint64_t offset = (std::uint64_t{block[0]} << 24) | (std::uint64_t{block[1]} << 16) |
                               (std::uint64_t{block[2]} << 8) | block[3];
  // The size is at least 4 here, so the subtraction cannot wrap. An offset of 6 makes the TIFF
  // data start at byte 10 of the block; one past the end gives empty data, not an error.
  if (offset > block.size() - kExifOffsetBytes) return {};
  return {block.begin() + static_cast<std::ptrdiff_t>(kExifOffsetBytes + offset), block.end()};
}

class THeifPictureReader final : public TPictureReader {
 public:
  explicit THeifPictureReader(const char* kind) : name_{kind, {}} {}

  const TPictureHeader& Header() const override { return header_; }
  // libheif decodes the picture whole; its rows are turned into ours as
  // they are read, so that no raster of the picture is made beside it.
  bool GivesRows() const override { return true; }

  Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) override {
    name_.CheckWholePicture(header_.width, header_.height);
    return ReadRowsInto(*this, request, buffer);
  }

  // libheif holds the coded picture's planes and the converted one at once.
  std::uint64_t DecodeBufferBytes() const override {
    // Widened before multiplying, as the product can exceed 32 bits. With 4000 x 3000 pixels, 10
    // bits and alpha, the result is 12,000,000 x 2 x 4 x 2 = 192,000,000 bytes. Chroma is counted
    // at full size, so 4:2:0 needs less.
    const std::uint64_t pixels = std::uint64_t(header_.width) * std::uint64_t(header_.height);
    const std::uint64_t sampleBytes = deep_ ? 2 : 1;
    const std::uint64_t channels = hasAlpha_ ? 4 : 3;
    return pixels * sampleBytes * channels * 2;
  }

 protected:
  void OpenFile(const std::string& path) override {
    image_.reset();
    header_ = {};
    handle_.reset();
    context_.reset();
    name_.path = path;
    file_.Open(path);
    heif::UseQuietAv1Decoder();
    heif::UseClearedHevcDecoder();
    context_.reset(heif_context_alloc());
    if (!context_) throw EOutOfMemory();
    heif_context_set_max_decoding_threads(context_.get(), kDecodingThreads);
    Check(heif_context_read_from_reader(context_.get(), &kFileReader, &file_, nullptr), "its header cannot be read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context_.get(), &handle), "it names no primary picture");
    handle_.reset(handle);
    header_.appliedTurn = heif::TurnOfFile(file_);
    // The sides after libheif's transformations: those of the decoded picture.
    header_.width = heif_image_handle_get_width(handle);
    header_.height = heif_image_handle_get_height(handle);
    // The sides its ispe property declares, before the transformations:
    // those of the picture libheif decodes before it turns or crops it.
    ispeWidth_ = heif_image_handle_get_ispe_width(handle);
    ispeHeight_ = heif_image_handle_get_ispe_height(handle);
    if (ispeWidth_ <= 0 || ispeHeight_ <= 0) {
      ispeWidth_ = header_.width;
      ispeHeight_ = header_.height;
    }
    if (header_.width <= 0 || header_.height <= 0) {
      throw name_.Fault("its size of " + std::to_string(header_.width) + " x " + std::to_string(header_.height) +
                        " pixels is not valid");
    }
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
      header_.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle));
      Check(heif_image_handle_get_raw_color_profile(handle, header_.iccProfile.data()),
            "its colour profile cannot be read");
    }
    heif_item_id exifBlock = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &exifBlock, 1) == 1) {
      std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, exifBlock));
      Check(heif_image_handle_get_metadata(handle, exifBlock, block.data()), "its Exif block cannot be read");
      header_.metadata.exif = TiffOfExifBlock(block);
    }
    hasAlpha_ = heif_image_handle_has_alpha_channel(handle) != 0;
    premultiplied_ = heif_image_handle_is_premultiplied_alpha(handle) != 0;
    deep_ = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
  }

  TRowsSize BeginRows(const TDecodeRequest& request) override {
    image_.reset();
    name_.CheckDecodeBuffer(header_.width, header_.height, DecodeBufferBytes(), "a picture libheif decodes whole");
    const std::uint64_t codedPixels = CheckParts();
    const heif::TAv1FrameLimit frameLimit(codedPixels);
    // libheif's own limit on each side, held (in Debian's libheif) against
    // every coded picture, the canvas of a grid or overlay (its own box says
    // how large it is), and the pixels of all the pictures one decode makes:
    // twice the picture's longer side, so that a grid, its tiles and their
    // alpha all fit.
    heif_context_set_maximum_image_size_limit(context_.get(),
                                              std::max(2 * std::max(ispeWidth_, ispeHeight_), kMinSideLimit));
    const std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
    if (!options) throw EOutOfMemory();
    const heif_chroma wideChroma = hasAlpha_ ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
    const heif_chroma narrowChroma = hasAlpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    const heif_chroma chroma = deep_ ? wideChroma : narrowChroma;
    heif_image* decoded = nullptr;
    const heif::THevcDamage hevcDamage;
    const heif_error error = heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
    // libheif's size limit, set above, is what refuses the part.
    const bool partTooLarge = error.subcode == heif_suberror_Security_limit_exceeded;
    Check(error, partTooLarge ? "a part of it is larger than its size of " + std::to_string(ispeWidth_) + " x " +
                                    std::to_string(ispeHeight_) + " pixels allows"
                              : "its picture data cannot be decoded");
    std::unique_ptr<heif_image, TImageRelease> image(decoded);
    // Our HEVC decoder says what it decoded past; libheif says so of its own
    // faults in warnings (a strict decode would fail instead).
    if (!hevcDamage.First().empty()) NoteDamage(name_.Text(hevcDamage.First()));
    if (heif_error warning{}; heif_image_get_decoding_warnings(image.get(), 0, &warning, 1) == 1) {
      NoteDamage(name_.Text(std::string("libheif decoded it with a warning: ") +
                            (warning.message != nullptr ? warning.message : "no text")));
    }
    pixels_ = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride_);
    if (pixels_ == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != header_.width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != header_.height) {
      throw name_.Fault("libheif decoded it to another size than its header's");
    }
    depth_ = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    background_ = request.background;
    nextRow_ = 0;
    image_ = std::move(image);
    return {header_.width, header_.height};
  }

  std::int32_t DecodeRows(std::span<std::uint8_t* const> rows) override {
    const auto count = static_cast<std::int32_t>(rows.size());
    for (std::int32_t i = 0; i < count; ++i) {
      ToBgr(pixels_ + static_cast<std::ptrdiff_t>(stride_) * (nextRow_ + i), depth_, background_,
            rows[static_cast<std::size_t>(i)]);
    }
    nextRow_ += count;
    // The decoded picture goes as soon as its last row has.
    if (nextRow_ == header_.height) image_.reset();
    return count;
  }

 private:
  // The pictures the primary one is made of, before libheif decodes any:
  // each HEVC picture against the whole, and each derived from a picture.
  // Returns the most pixels one may hold (an AV1 decoder checks its frames
  // against it as it reads them).
  std::uint64_t CheckParts() {
    const std::uint64_t width = static_cast<std::uint64_t>(ispeWidth_);
    const std::uint64_t height = static_cast<std::uint64_t>(ispeHeight_);
    const std::uint64_t allowed =
        std::max((width + kCodedMarginPixels) * (height + kCodedMarginPixels), kMinCodedPixels);
    const heif::TPrimaryParts parts = heif::ReadPrimaryParts(file_);
    if (parts.moreThanOneMetaBox) throw name_.Fault("it has more than one meta box");
    // Debian's libheif asserts that a derived picture's sources are
    // pictures: the whole process would end.
    if (parts.derivedFromNonPicture) {
      // A part of a coding libheif 1.15 lacks (a JPEG-coded tile) is no
      // picture to it; the coding is the reason.
      if (const std::string coding = UndecodableCoding(parts.nonPictureType, true); !coding.empty()) {
        throw name_.Fault("it uses a coding this program cannot decode (" + coding + ")");
      }
      throw name_.Fault(parts.nonPictureType.empty()
                            ? "its picture is derived from an item the file does not hold"
                            : "its picture is derived from an item of type \"" + parts.nonPictureType +
                                  "\", which is no picture");
    }
    for (const heif::TCodedSize size : parts.hevcSizes) {
      if (std::uint64_t{size.width} * size.height > allowed) {
        throw name_.Fault("a picture it is made of is coded at " + std::to_string(size.width) + " x " +
                          std::to_string(size.height) + " pixels, far more than its size of " +
                          std::to_string(width) + " x " + std::to_string(height) + " pixels");
      }
    }
    return allowed;
  }

  void Check(const heif_error& error, const std::string& what) {
    if (error.code == heif_error_Ok) return;
    // libheif's own limits (a grid larger than its header says) are faults
    // of the file, not a want of memory.
    if (error.code == heif_error_Memory_allocation_error && error.subcode != heif_suberror_Security_limit_exceeded) {
      throw EOutOfMemory();
    }
    // libheif 1.15 takes a picture of a coding it has no decoder for for a
    // missing one ("Non-existing item ID referenced"), or says the codec is
    // missing: the file is sound, its coding is the reason.
    if (error.subcode == heif_suberror_Nonexisting_item_referenced || error.subcode == heif_suberror_Unsupported_codec ||
        error.code == heif_error_Unsupported_feature) {
      const std::string coding = UndecodableCoding(heif::ReadPrimaryParts(file_).primaryType, false);
      if (!coding.empty()) throw name_.Fault("it uses a coding this program cannot decode (" + coding + ")");
    }
    std::string message = error.message;
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    throw name_.Fault(what + " (" + message + ")");
  }

  // One decoded row into blue, green, red: more than 8 bits a sample are
  // widened to 16 first, (v x 65535 + max / 2) / max, which rounds to the
  // same 8 bits as (v x 255 + max / 2) / max would.
  void ToBgr(const std::uint8_t* row, int depth, TRgbColour background, std::uint8_t* out) {
    const std::int32_t width = header_.width;
    if (!deep_) {
      if (!hasAlpha_) return pixel_rules::RgbToBgr(row, width, out);
      // Premultiplied colours already contain their alpha; blending them like plain ones would
      // apply it twice.
      if (premultiplied_) return pixel_rules::PremultipliedRgba8ToBgr(row, width, background, out);
      return pixel_rules::Rgba8ToBgr(row, width, background, out);
    }
    // The clamp keeps the shift defined and maxValue between 511 and 65535, so the division below
    // has no zero divisor. Even 65535 x 65535 + 32767 still fits in 32 bits.
    const std::uint32_t maxValue = (1u << std::clamp(depth, 9, 16)) - 1;
    const std::size_t channels = hasAlpha_ ? 4 : 3;
    // Four channels are stored even for an opaque picture, since the 16-bit conversions take
    // alpha. The buffer is kept from row to row.
    wideRow_.resize(static_cast<std::size_t>(width) * 4);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      for (std::size_t channel = 0; channel < 4; ++channel) {
        // Stays in place for the missing alpha of an opaque picture and widens to 65535, fully
        // opaque.
        std::uint32_t value = maxValue;
        if (channel < channels) {
          const std::uint8_t* sample = row + (x * channels + channel) * 2;
          // A sample above the maximum is capped, or its widened value would not fit in 16 bits.
          value = std::min<std::uint32_t>(maxValue, sample[0] | (std::uint32_t{sample[1]} << 8));
        }
        // At 10 bits, 512 becomes (33,553,920 + 511) / 1023 = 32800, and 1023 becomes exactly
        // 65535.
        wideRow_[x * 4 + channel] = static_cast<std::uint16_t>((value * 65535 + maxValue / 2) / maxValue);
      }
    }
    if (premultiplied_) return pixel_rules::PremultipliedRgba16ToBgr(wideRow_.data(), width, background, out);
    pixel_rules::Rgba16ToBgr(wideRow_.data(), width, background, out);
  }

  TNamedFile name_;
  TFileReader file_;
  std::unique_ptr<heif_context, TContextFree> context_;
  std::unique_ptr<const heif_image_handle, THandleRelease> handle_;
  TPictureHeader header_;
  bool hasAlpha_ = false;
  bool premultiplied_ = false;
  bool deep_ = false;  // more than 8 bits a sample
  int ispeWidth_ = 0;  // before the transformations
  int ispeHeight_ = 0;
  std::vector<std::uint16_t> wideRow_;
  // The picture of a row decode as libheif gave it, until its last row is read.
  std::unique_ptr<heif_image, TImageRelease> image_;
  const std::uint8_t* pixels_ = nullptr;
  int stride_ = 0;
  int depth_ = 8;
  TRgbColour background_{};
  std::int32_t nextRow_ = 0;
};

}  // namespace

bool IsHeifFile(std::span<const std::uint8_t> firstBytes) {
  const std::vector<std::string_view> brands = Brands(firstBytes);
  // AVIF files often list the general brand mif1 too, so an AVIF brand decides first: one with
  // avif and mif1 is not reported as HEIF.
  return !HasBrand(brands, kAvifBrands) && HasBrand(brands, kHeifBrands);
}

bool IsAvifFile(std::span<const std::uint8_t> firstBytes) { return HasBrand(Brands(firstBytes), kAvifBrands); }

std::unique_ptr<TPictureReader> MakeHeifReader() { return std::make_unique<THeifPictureReader>("HEIF"); }
std::unique_ptr<TPictureReader> MakeAvifReader() { return std::make_unique<THeifPictureReader>("AVIF"); }

}  // namespace quorvel

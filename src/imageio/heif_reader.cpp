#include "imageio/heif_reader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/heif_dav1d_plugin_internal.h"
#include "imageio/pixel_rules_internal.h"

namespace quorvel {

namespace {

// The Exif block of a HEIF starts with the offset of the TIFF header
// behind these 4 bytes (ISO/IEC 23008-12, A.2.1).
constexpr std::size_t kExifOffsetBytes = 4;
// A depth map or a grid's tiles are decoded on the calling thread: the run
// decodes one picture per worker.
constexpr int kDecodingThreads = 0;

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
struct TInput {
  TFileReader file;
  std::uint64_t position = 0;
};

std::int64_t FilePosition(void* user) { return static_cast<std::int64_t>(static_cast<TInput*>(user)->position); }

int ReadFromFile(void* data, std::size_t size, void* user) {
  auto& input = *static_cast<TInput*>(user);
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const long long got = input.file.Read(out + done, size - done);
    if (got <= 0) return -1;
    done += static_cast<std::size_t>(got);
  }
  input.position += done;
  return 0;
}

int SeekInFile(std::int64_t position, void* user) {
  auto& input = *static_cast<TInput*>(user);
  if (position < 0 || !input.file.Seek(static_cast<std::uint64_t>(position))) return -1;
  input.position = static_cast<std::uint64_t>(position);
  return 0;
}

heif_reader_grow_status WaitForFileSize(std::int64_t targetSize, void* user) {
  return targetSize < 0 || static_cast<std::uint64_t>(targetSize) > static_cast<TInput*>(user)->file.Size()
             ? heif_reader_grow_status_size_beyond_eof
             : heif_reader_grow_status_size_reached;
}

constexpr heif_reader kFileReader{1, FilePosition, ReadFromFile, SeekInFile, WaitForFileSize};

// The brands of a file type box at the start of firstBytes: the major one
// and the compatible ones, as far as firstBytes reach.
std::vector<std::string_view> Brands(std::span<const std::uint8_t> firstBytes) {
  std::vector<std::string_view> brands;
  if (firstBytes.size() < 12 || std::memcmp(firstBytes.data() + 4, "ftyp", 4) != 0) return brands;
  const std::size_t boxBytes = std::min<std::size_t>(
      firstBytes.size(), (std::size_t{firstBytes[0]} << 24) | (std::size_t{firstBytes[1]} << 16) |
                             (std::size_t{firstBytes[2]} << 8) | firstBytes[3]);
  const auto* text = reinterpret_cast<const char*>(firstBytes.data());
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

// The TIFF bytes of a HEIF Exif block: behind the offset it starts with.
std::vector<std::uint8_t> TiffOfExifBlock(const std::vector<std::uint8_t>& block) {
  if (block.size() < kExifOffsetBytes) return {};
  const std::uint64_t offset = (std::uint64_t{block[0]} << 24) | (std::uint64_t{block[1]} << 16) |
                               (std::uint64_t{block[2]} << 8) | block[3];
  if (offset > block.size() - kExifOffsetBytes) return {};
  return {block.begin() + static_cast<std::ptrdiff_t>(kExifOffsetBytes + offset), block.end()};
}

class THeifPictureReader final : public TPictureReader {
 public:
  explicit THeifPictureReader(const char* kind) : kind_(kind) {}

  void Open(const std::string& path) override {
    image_.reset();
    header_ = {};
    header_.turnsItself = true;
    handle_.reset();
    context_.reset();
    path_ = path;
    input_.file.Open(path);
    input_.position = 0;
    heif::UseQuietAv1Decoder();
    context_.reset(heif_context_alloc());
    if (!context_) throw EOutOfMemory();
    heif_context_set_max_decoding_threads(context_.get(), kDecodingThreads);
    Check(heif_context_read_from_reader(context_.get(), &kFileReader, &input_, nullptr), "its header cannot be read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context_.get(), &handle), "it names no primary picture");
    handle_.reset(handle);
    // The sides after libheif's transformations: those of the decoded picture.
    header_.width = heif_image_handle_get_width(handle);
    header_.height = heif_image_handle_get_height(handle);
    if (header_.width <= 0 || header_.height <= 0) {
      throw Fault("its size of " + std::to_string(header_.width) + " x " + std::to_string(header_.height) +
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

  const TPictureHeader& Header() const override { return header_; }
  // libheif decodes the picture whole; its rows are turned into ours as
  // they are read, so that no raster of the picture is made beside it.
  bool GivesRows() const override { return true; }

  TRowsSize StartRows(const TDecodeRequest& request) override {
    image_.reset();
    CheckDecodeBufferBytes(kind_, path_, header_.width, header_.height, DecodeBufferBytes(),
                           "a picture libheif decodes whole");
    const std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
    if (!options) throw EOutOfMemory();
    const heif_chroma wideChroma = hasAlpha_ ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
    const heif_chroma narrowChroma = hasAlpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    const heif_chroma chroma = deep_ ? wideChroma : narrowChroma;
    heif_image* decoded = nullptr;
    Check(heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, options.get()),
          "its picture data cannot be decoded");
    std::unique_ptr<heif_image, TImageRelease> image(decoded);
    pixels_ = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride_);
    if (pixels_ == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != header_.width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != header_.height) {
      throw Fault("libheif decoded it to another size than its header's");
    }
    depth_ = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    background_ = request.background;
    nextRow_ = 0;
    image_ = std::move(image);
    return {header_.width, header_.height};
  }

  std::int32_t ReadRows(std::span<std::uint8_t* const> rows) override {
    if (!image_) return 0;
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(rows.size(), header_.height - nextRow_));
    for (std::int32_t i = 0; i < count; ++i) {
      ToBgr(pixels_ + static_cast<std::ptrdiff_t>(stride_) * (nextRow_ + i), depth_, background_,
            rows[static_cast<std::size_t>(i)]);
    }
    nextRow_ += count;
    // The decoded picture goes as soon as its last row has.
    if (nextRow_ == header_.height) image_.reset();
    return count;
  }

  Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) override {
    CheckWholePictureSize(kind_, path_, header_.width, header_.height);
    return ReadRowsInto(*this, request, buffer);
  }

  // libheif holds the coded picture's planes and the converted one at once.
  std::uint64_t DecodeBufferBytes() const override {
    const std::uint64_t pixels = std::uint64_t(header_.width) * std::uint64_t(header_.height);
    const std::uint64_t sampleBytes = deep_ ? 2 : 1;
    const std::uint64_t channels = hasAlpha_ ? 4 : 3;
    return pixels * sampleBytes * channels * 2;
  }

 private:
  EInvalidGraphic Fault(const std::string& what) const { return EInvalidGraphic(PictureFileText(kind_, path_, what)); }

  void Check(const heif_error& error, const char* what) const {
    if (error.code == heif_error_Ok) return;
    if (error.code == heif_error_Memory_allocation_error) throw EOutOfMemory();
    std::string message = error.message;
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    throw Fault(std::string(what) + " (" + message + ")");
  }

  // One decoded row into blue, green, red: more than 8 bits a sample are
  // widened to 16 first, (v x 65535 + max / 2) / max, which rounds to the
  // same 8 bits as (v x 255 + max / 2) / max would.
  void ToBgr(const std::uint8_t* row, int depth, TRgbColour background, std::uint8_t* out) {
    const std::int32_t width = header_.width;
    if (!deep_) {
      if (!hasAlpha_) return pixel_rules::RgbToBgr(row, width, out);
      if (premultiplied_) return pixel_rules::PremultipliedRgba8ToBgr(row, width, background, out);
      return pixel_rules::Rgba8ToBgr(row, width, background, out);
    }
    const std::uint32_t maxValue = (1u << std::clamp(depth, 9, 16)) - 1;
    const std::size_t channels = hasAlpha_ ? 4 : 3;
    wideRow_.resize(static_cast<std::size_t>(width) * 4);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      for (std::size_t channel = 0; channel < 4; ++channel) {
        std::uint32_t value = maxValue;
        if (channel < channels) {
          const std::uint8_t* sample = row + (x * channels + channel) * 2;
          value = std::min<std::uint32_t>(maxValue, sample[0] | (std::uint32_t{sample[1]} << 8));
        }
        wideRow_[x * 4 + channel] = static_cast<std::uint16_t>((value * 65535 + maxValue / 2) / maxValue);
      }
    }
    if (premultiplied_) return pixel_rules::PremultipliedRgba16ToBgr(wideRow_.data(), width, background, out);
    pixel_rules::Rgba16ToBgr(wideRow_.data(), width, background, out);
  }

  const char* kind_;
  std::string path_;
  TInput input_;
  std::unique_ptr<heif_context, TContextFree> context_;
  std::unique_ptr<const heif_image_handle, THandleRelease> handle_;
  TPictureHeader header_;
  bool hasAlpha_ = false;
  bool premultiplied_ = false;
  bool deep_ = false;  // more than 8 bits a sample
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
  return !HasBrand(brands, kAvifBrands) && HasBrand(brands, kHeifBrands);
}

bool IsAvifFile(std::span<const std::uint8_t> firstBytes) { return HasBrand(Brands(firstBytes), kAvifBrands); }

std::unique_ptr<TPictureReader> MakeHeifReader() { return std::make_unique<THeifPictureReader>("HEIF"); }
std::unique_ptr<TPictureReader> MakeAvifReader() { return std::make_unique<THeifPictureReader>("AVIF"); }

}  // namespace quorvel

#include "imageio/jpeg_reader.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>

#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/jpeg_library_internal.h"

namespace quorvel {
namespace {

using jpeg_library::ErrorManager;
using jpeg_library::kPieceBytes;
using jpeg_library::RunInBoundary;

// The colours a grayscale picture is dithered to: the 236 that a 256-entry
// palette had left beside the 20 the Windows desktop reserved.
constexpr int kGrayLevels = 236;
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// ---------------------------------------------------------------------------
// Source manager: the stored bytes in pieces; past their end, an end-of-image
// marker, so that a file cut short decodes as far as it goes.

struct SourceManager {
  jpeg_source_mgr library;  // first, so the library's pointer is ours too
  const JOCTET* data;
  std::size_t size;
  std::size_t position;     // first byte not yet handed to the library
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<SourceManager*>(info->src);
  if (source->position >= source->size) {
    if (source->size == 0) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source->library.next_input_byte = kEndOfImage;
    source->library.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  const std::size_t piece = std::min(kPieceBytes, source->size - source->position);
  source->library.next_input_byte = source->data + source->position;
  source->library.bytes_in_buffer = piece;
  source->position += piece;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long byteCount) {
  if (byteCount <= 0) return;
  auto* source = reinterpret_cast<SourceManager*>(info->src);
  auto skip = static_cast<std::size_t>(byteCount);
  if (skip <= source->library.bytes_in_buffer) {
    source->library.next_input_byte += skip;
    source->library.bytes_in_buffer -= skip;
    return;
  }
  // Past the current piece: skip within the stored bytes; the next fill
  // starts there (or gives the end-of-image marker when none are left).
  skip -= source->library.bytes_in_buffer;
  source->library.bytes_in_buffer = 0;
  source->position += std::min(skip, source->size - source->position);
}

void AttachSource(SourceManager& source, const std::vector<std::uint8_t>& data) {
  source.library.init_source = InitSource;
  source.library.fill_input_buffer = FillInputBuffer;
  source.library.skip_input_data = SkipInputData;
  source.library.resync_to_restart = jpeg_resync_to_restart;
  source.library.term_source = TermSource;
  source.library.next_input_byte = nullptr;
  source.library.bytes_in_buffer = 0;
  source.data = data.data();
  source.size = data.size();
  source.position = 0;
}

// ---------------------------------------------------------------------------
// A library context over stored data, destroyed on every path out. It does
// not move: the library keeps pointers to its managers.

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  SourceManager source{};

  explicit Decompressor(const std::vector<std::uint8_t>& data) {
    jpeg_library::InstallErrorManager(errors);
    info.err = &errors.library;
    AttachSource(source, data);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  // Safe also when creating failed half-way: the library checks what it has.
  ~Decompressor() { jpeg_destroy_decompress(&info); }

  void ReadHeader() {
    RunInBoundary(errors, [this] {
      jpeg_create_decompress(&info);
      info.src = &source.library;
      jpeg_read_header(&info, TRUE);
    });
  }
};

bool IsFourComponent(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Adobe's CMYK JPEGs (the only ones with an Adobe marker) store inverted
// inks: 255 is none. Others store 255 as full ink.
void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int channel = 0; channel < 3; ++channel) {
      const unsigned ink = inverted ? cmyk[channel] : 255u - cmyk[channel];
      // cyan, magenta, yellow limit red, green, blue; the raster is BGR.
      bgr[2 - channel] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
  }
}

struct DecodeSettings {
  int scaleDenominator = 1;
  bool fast = false;
};

// One decode of a stream, from its headers to its last row: the rows come
// out top first, 24-bit blue-green-red for colour, palette indices for
// gray, however many the caller asks for at a time.
class Decoding {
 public:
  // Reads the headers and settles the output: size, format, row layout.
  Decoding(const std::vector<std::uint8_t>& data, DecodeSettings settings) : library_(data) {
    library_.ReadHeader();
    jpeg_decompress_struct& info = library_.info;
    RunInBoundary(library_.errors, [&info, settings] {
      info.scale_num = 1;
      info.scale_denom = static_cast<unsigned>(settings.scaleDenominator);
      info.do_block_smoothing = settings.fast ? FALSE : TRUE;
      info.dct_method = settings.fast ? JDCT_ISLOW : JDCT_FLOAT;
      // Plain upsampling was measured as well: no faster here, and it moves
      // the colours of 4:2:0 files visibly more than the rest together.
      info.do_fancy_upsampling = TRUE;
      info.buffered_image = FALSE;
      if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = kGrayLevels;
        info.dither_mode = JDITHER_FS;
        info.two_pass_quantize = TRUE;  // the library takes its one-pass quantizer for gray
      } else if (IsFourComponent(info.jpeg_color_space)) {
        info.out_color_space = JCS_CMYK;  // the library turns YCCK into CMYK; we do the rest
      } else {
        // Straight into blue-green-red order. Files the library cannot
        // convert (two components, say) fail here with its own code.
        info.out_color_space = JCS_EXT_BGR;
      }
      jpeg_calc_output_dimensions(&info);
    });
  }

  std::int32_t Width() const { return static_cast<std::int32_t>(library_.info.output_width); }
  std::int32_t Height() const { return static_cast<std::int32_t>(library_.info.output_height); }
  bool Gray() const { return library_.info.out_color_space == JCS_GRAYSCALE; }

  // Lets the library take its working memory; afterwards the palette of a
  // gray picture is known.
  void Start() {
    jpeg_decompress_struct& info = library_.info;
    if (info.out_color_space == JCS_CMYK) cmykRow_.resize(static_cast<std::size_t>(info.output_width) * 4);
    RunInBoundary(library_.errors, [&info] { jpeg_start_decompress(&info); });
    if (info.quantize_colors && info.colormap != nullptr) {
      palette_.resize(static_cast<std::size_t>(info.actual_number_of_colors));
      for (std::size_t i = 0; i < palette_.size(); ++i) {
        const std::uint8_t level = info.colormap[0][i];
        palette_[i] = TPaletteEntry{level, level, level, 0};
      }
    }
  }

  const std::vector<TPaletteEntry>& Palette() const { return palette_; }

  // Fills rows[0..count) with the next rows, fewer when the picture ends
  // first, and returns how many. The call that delivers the last row also
  // finishes the stream, which may still fail.
  JDIMENSION ReadRows(JSAMPROW* rows, JDIMENSION count) {
    jpeg_decompress_struct& info = library_.info;
    JSAMPROW cmyk = cmykRow_.empty() ? nullptr : cmykRow_.data();
    JDIMENSION done = 0;
    RunInBoundary(library_.errors, [&info, rows, count, cmyk, &done] {
      while (done < count && info.output_scanline < info.output_height) {
        if (cmyk == nullptr) {
          done += jpeg_read_scanlines(&info, rows + done, count - done);
        } else {
          JSAMPROW row = cmyk;
          done += jpeg_read_scanlines(&info, &row, 1);
          CmykRowToBgr(cmyk, rows[done - 1], info.output_width, info.saw_Adobe_marker != FALSE);
        }
      }
      if (info.output_scanline == info.output_height) jpeg_finish_decompress(&info);
    });
    return done;
  }

 private:
  Decompressor library_;
  std::vector<JSAMPLE> cmykRow_;  // four-component rows, converted by us
  std::vector<TPaletteEntry> palette_;
};

// Row pointers handed to the library at a time.
constexpr JDIMENSION kBandRows = 16;

// Decodes data into raster, reusing the raster's memory. On failure the
// raster holds no usable picture.
void DecodePicture(const std::vector<std::uint8_t>& data, DecodeSettings settings, Bitmap& raster) {
  Decoding decoding(data, settings);
  // Sized before the library allocates its own buffers, so that a picture
  // beyond Bitmap::kMaxPixels fails without the library's work. Emptied
  // first, so that neither the old pixels nor the old row order are
  // converted or turned round for nothing.
  raster.SetSize(0, 0);
  raster.SetTopDown(false);
  raster.SetPixelFormat(decoding.Gray() ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  raster.SetPalette({});
  // The library writes every row, also of data that ends early.
  raster.SetSizeForOverwrite(decoding.Width(), decoding.Height());
  decoding.Start();
  JSAMPROW rows[kBandRows];
  for (std::int32_t first = 0; first < raster.Height();) {
    const auto count = static_cast<JDIMENSION>(std::min<std::int32_t>(kBandRows, raster.Height() - first));
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = raster.ScanLine(first + static_cast<std::int32_t>(i));
    first += static_cast<std::int32_t>(decoding.ReadRows(rows, count));
  }
  raster.SetPalette(decoding.Palette());
}

}  // namespace

// ---------------------------------------------------------------------------

struct TJPEGReader::Held {
  TJPEGReaderState state = TJPEGReaderState::rsEmpty;
  // The whole compressed stream from rsData on; empty otherwise. The vector
  // keeps its memory from one file to the next.
  std::vector<std::uint8_t> data;
  // The kept decoded picture in rsDataAndRaster; its memory serves the next.
  Bitmap raster;
  std::int32_t width = 0;
  std::int32_t height = 0;
  DecodeSettings settings;
  int codecRuns = 0;

  void DropRaster() {
    if (state == TJPEGReaderState::rsDataAndRaster) state = TJPEGReaderState::rsData;
  }
};

TJPEGReader::TJPEGReader() : held_(std::make_unique<Held>()) {}
TJPEGReader::~TJPEGReader() = default;

TJPEGReaderState TJPEGReader::State() const { return held_->state; }

void TJPEGReader::ReadJpegFile(const std::string& path) {
  Held& held = *held_;
  held.state = TJPEGReaderState::rsEmpty;
  held.width = 0;
  held.height = 0;
  ReadWholeFile(path, held.data);
  if (!held.data.empty()) {
    try {
      Decompressor decompressor(held.data);
      decompressor.ReadHeader();
      held.width = static_cast<std::int32_t>(decompressor.info.image_width);
      held.height = static_cast<std::int32_t>(decompressor.info.image_height);
    } catch (...) {
      held.data.clear();
      throw;
    }
  }
  held.state = TJPEGReaderState::rsData;
}

void TJPEGReader::DecodeToBitmap(Bitmap& target) {
  Held& held = *held_;
  if (held.state != TJPEGReaderState::rsDataAndRaster) {
    // Without data the stored bytes are empty: the library reports an empty
    // input, as for an empty file.
    DecodePicture(held.data, held.settings, held.raster);
    ++held.codecRuns;
    held.state = TJPEGReaderState::rsDataAndRaster;
  }
  target = held.raster;  // into target's memory where it fits
}

void TJPEGReader::DecodeInto(Bitmap& target) {
  Held& held = *held_;
  if (held.state == TJPEGReaderState::rsDataAndRaster) {
    target = held.raster;
    return;
  }
  try {
    DecodePicture(held.data, held.settings, target);
  } catch (...) {
    target.SetSize(0, 0);
    throw;
  }
  ++held.codecRuns;
}

void TJPEGReader::SetDecodeScale(int denominator) {
  if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
    throw EInvalidGraphicOperation("JPEG decode scale 1/" + std::to_string(denominator) +
                                   " is not supported: the denominator must be 1, 2, 4 or 8");
  }
  if (denominator != held_->settings.scaleDenominator) held_->DropRaster();
  held_->settings.scaleDenominator = denominator;
}
int TJPEGReader::DecodeScale() const { return held_->settings.scaleDenominator; }

std::int32_t TJPEGReader::ScaledSide(std::int32_t side, int denominator) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(side) + denominator - 1) / denominator);
}

void TJPEGReader::SetFastDecoding(bool fast) {
  if (fast != held_->settings.fast) held_->DropRaster();
  held_->settings.fast = fast;
}
bool TJPEGReader::FastDecoding() const { return held_->settings.fast; }

std::int32_t TJPEGReader::Width() const { return held_->width; }
std::int32_t TJPEGReader::Height() const { return held_->height; }

int TJPEGReader::CodecRuns() const { return held_->codecRuns; }

}  // namespace quorvel

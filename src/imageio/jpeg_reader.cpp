#include "imageio/jpeg_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/platform/file_system.h"
#include "imageio/jpeg_coefficients_internal.h"
#include "imageio/jpeg_library_internal.h"
#include "imageio/jpeg_metadata_internal.h"
#include "imageio/row_band.h"

namespace quorvel {

static_assert(kJpegEmptyInputCode == JERR_INPUT_EMPTY);
namespace {

using jpeg_library::ErrorManager;
using jpeg_library::RunInBoundary;
using jpeg_library::TManagerFailure;

// The colours a grayscale picture is dithered to: the 236 that a 256-entry
// palette had left beside the 20 the Windows desktop reserved.
constexpr int kGrayLevels = 236;
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
// An open file is read in pieces of this many bytes: few system calls, and
// still nothing next to the library's own buffers.
constexpr std::size_t kFilePieceBytes = 64 * 1024;
// The longest marker payload there is; saved markers are kept whole.
constexpr unsigned kWholeMarker = 0xFFFF;

// ---------------------------------------------------------------------------
// Source manager: the open file, in pieces. Past the end comes an
// end-of-image marker, so that a file cut short decodes as far as it goes;
// an input without a single byte (or without a file) is the library's
// error 42.

struct SourceManager {
  jpeg_source_mgr library;  // first, so the library's pointer is ours too
  TFileReader* file;  // nullptr: no file, an input without a byte
  JOCTET* buffer;
  std::uint64_t bytesRead;  // from the file so far
  std::uint64_t skipLeft;   // bytes of the file still to skip
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Hands the library the end-of-image marker once the input has run out.
boolean EndInput(j_decompress_ptr info, bool anyByte) {
  if (!anyByte) ERREXIT(info, JERR_INPUT_EMPTY);
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

boolean FillFromFile(j_decompress_ptr info) {
  auto* source = reinterpret_cast<SourceManager*>(info->src);
  if (source->file == nullptr) return EndInput(info, false);
  for (;;) {
    const long long got = source->file->Read(source->buffer, kFilePieceBytes);
    if (got < 0) {
      jpeg_library::FailInManager(reinterpret_cast<j_common_ptr>(info), TManagerFailure::mfFileRead, errno);
    }
    if (got == 0) return EndInput(info, source->bytesRead != 0);
    source->bytesRead += static_cast<std::uint64_t>(got);
    const auto piece = static_cast<std::uint64_t>(got);
    if (source->skipLeft >= piece) {
      source->skipLeft -= piece;
      continue;
    }
    source->library.next_input_byte = source->buffer + source->skipLeft;
    source->library.bytes_in_buffer = static_cast<std::size_t>(piece - source->skipLeft);
    source->skipLeft = 0;
    return TRUE;
  }
}

void SkipInFile(j_decompress_ptr info, long byteCount) {
  if (byteCount <= 0) return;
  auto* source = reinterpret_cast<SourceManager*>(info->src);
  const auto skip = static_cast<std::size_t>(byteCount);
  if (skip <= source->library.bytes_in_buffer) {
    source->library.next_input_byte += skip;
    source->library.bytes_in_buffer -= skip;
    return;
  }
  // The rest is skipped by the next fills, as they read past it.
  source->skipLeft += skip - source->library.bytes_in_buffer;
  source->library.bytes_in_buffer = 0;
}

void AttachSource(SourceManager& source) {
  source.library.init_source = InitSource;
  source.library.fill_input_buffer = FillFromFile;
  source.library.skip_input_data = SkipInFile;
  source.library.resync_to_restart = jpeg_resync_to_restart;
  source.library.term_source = TermSource;
  source.library.next_input_byte = nullptr;
  source.library.bytes_in_buffer = 0;
}

// ---------------------------------------------------------------------------
// A library context over an input, destroyed on every path out. It does not
// move: the library keeps pointers to its managers.

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  SourceManager source{};
  std::vector<JOCTET> fileBuffer;
  // A multi-scan file's coefficients, given back when this ends.
  jpeg_coefficients::TArrays coefficients;

  // An open file is read again from its first byte; throws EReadError when
  // it cannot be. A closed one is an input without a byte.
  explicit Decompressor(TFileReader& file) {
    jpeg_library::InstallErrorManager(errors);
    info.err = &errors.library;
    AttachSource(source);
    if (!file.IsOpen()) return;
    if (!file.Rewind()) throw EReadError(errno);
    fileBuffer.resize(kFilePieceBytes);
    source.file = &file;
    source.buffer = fileBuffer.data();
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  // Safe also when creating failed half-way: the library checks what it has.
  ~Decompressor() { jpeg_destroy_decompress(&info); }

  // Parses the markers up to the first scan. With saveMarkers, the APP1,
  // APP2 and APP13 markers are kept for Exif and XMP, ICC, and IPTC;
  // decoding needs none of them.
  void ReadHeader(bool saveMarkers) {
    RunInBoundary(errors, [this, saveMarkers] {
      jpeg_create_decompress(&info);
      coefficients.Install(info);
      info.src = &source.library;
      if (saveMarkers) {
        for (const int code : {jpeg_metadata::kApp1, JPEG_APP0 + 2, jpeg_metadata::kApp13}) {
          jpeg_save_markers(&info, code, kWholeMarker);
        }
      }
      jpeg_read_header(&info, TRUE);
    });
  }
};

// The library's buffer for every DCT coefficient of a multi-scan file, as
// it sizes it: each component's blocks rounded up to whole MCUs.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    auto roundUp = [](std::uint64_t value, int multiple) {
      const auto m = static_cast<std::uint64_t>(std::max(multiple, 1));
      return (value + m - 1) / m * m;
    };
    bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
             roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

// What ReadJpegFile learns from the headers.
struct HeaderFacts {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> iccProfile;
  TMetadataBlocks metadata;
  std::uint64_t coefficientBytes = 0;  // a multi-scan file's buffer; 0 for one scan
  std::string warning;  // the library's first, at the headers
};

// The library's first warning in a context's work so far; empty: none.
std::string FirstWarning(const ErrorManager& errors) {
  return errors.library.num_warnings > 0 ? errors.firstWarning : std::string();
}

void ReadHeaderFacts(TFileReader& file, HeaderFacts& facts) {
  Decompressor decompressor(file);
  decompressor.ReadHeader(true);
  jpeg_decompress_struct& info = decompressor.info;
  facts.width = static_cast<std::int32_t>(info.image_width);
  facts.height = static_cast<std::int32_t>(info.image_height);
  RunInBoundary(decompressor.errors, [&info, &facts] {
    facts.coefficientBytes = jpeg_has_multiple_scans(&info) ? CoefficientBytes(info) : 0;
  });

  // The library joins the chunks into memory of its own (malloc), which is
  // ours to free.
  struct Profile {
    JOCTET* data = nullptr;
    unsigned int size = 0;
  } profile;
  RunInBoundary(decompressor.errors, [&info, &profile] {
    if (!jpeg_read_icc_profile(&info, &profile.data, &profile.size)) profile = Profile{};
  });
  const std::unique_ptr<JOCTET, decltype(&std::free)> owned(profile.data, &std::free);
  facts.iccProfile.assign(profile.data, profile.data + (profile.data != nullptr ? profile.size : 0));

  std::vector<jpeg_metadata::TMarker> markers;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    markers.push_back({marker->marker, {marker->data, marker->data_length}});
  }
  facts.metadata = jpeg_metadata::FindBlocks(markers);
  facts.warning = FirstWarning(decompressor.errors);
}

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
// out top first, in the layout of TJPEGRowLayout, however many the caller
// asks for at a time.
class Decoding {
 public:
  // Reads the headers and settles the output: size, format, row length.
  // Throws EOutOfResources for a multi-scan picture whose coefficients the
  // size limits refuse, before the library takes memory for them.
  Decoding(TFileReader& file, DecodeSettings settings) : library_(file) {
    library_.ReadHeader(false);
    jpeg_decompress_struct& info = library_.info;
    bool multiScan = false;
    RunInBoundary(library_.errors, [&info, settings, &multiScan] {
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
      multiScan = jpeg_has_multiple_scans(&info) != FALSE;
    });
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    if (multiScan && pixels > static_cast<std::uint64_t>(Bitmap::kMaxPixels) &&
        CoefficientBytes(info) > TJPEGReader::kMaxCoefficientBytes) {
      throw EOutOfResources();
    }
    layout_.width = static_cast<std::int32_t>(info.output_width);
    layout_.height = static_cast<std::int32_t>(info.output_height);
    const bool gray = info.out_color_space == JCS_GRAYSCALE;
    layout_.format = gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
    layout_.rowBytes = static_cast<std::size_t>(info.output_width) * (gray ? 1 : 3);
  }

  // Lets the library take its working memory (for a multi-scan file it
  // reads every scan here); afterwards the palette of a gray picture is
  // known.
  void Start() {
    jpeg_decompress_struct& info = library_.info;
    if (info.out_color_space == JCS_CMYK) cmykRow_.resize(static_cast<std::size_t>(info.output_width) * 4);
    RunInBoundary(library_.errors, [&info] { jpeg_start_decompress(&info); });
    if (info.quantize_colors && info.colormap != nullptr) {
      layout_.palette.resize(static_cast<std::size_t>(info.actual_number_of_colors));
      for (std::size_t i = 0; i < layout_.palette.size(); ++i) {
        const std::uint8_t level = info.colormap[0][i];
        layout_.palette[i] = TPaletteEntry{level, level, level, 0};
      }
    }
  }

  const TJPEGRowLayout& Layout() const { return layout_; }
  std::string Warning() const { return FirstWarning(library_.errors); }
  std::int32_t NextRow() const { return static_cast<std::int32_t>(library_.info.output_scanline); }
  bool Finished() const { return finished_; }

  // Fills rows[0..count) with the next rows, fewer when the picture ends
  // first, and returns how many. The call that delivers the last row also
  // finishes the stream, which may still fail (damage after the last row).
  JDIMENSION ReadRows(JSAMPROW const* rows, JDIMENSION count) {
    jpeg_decompress_struct& info = library_.info;
    JSAMPROW cmyk = cmykRow_.empty() ? nullptr : cmykRow_.data();
    JDIMENSION done = 0;
    RunInBoundary(library_.errors, [&info, rows, count, cmyk, &done] {
      while (done < count && info.output_scanline < info.output_height) {
        if (cmyk == nullptr) {
          // The library only writes through the row pointers.
          done += jpeg_read_scanlines(&info, const_cast<JSAMPARRAY>(rows) + done, count - done);
        } else {
          JSAMPROW row = cmyk;
          done += jpeg_read_scanlines(&info, &row, 1);
          CmykRowToBgr(cmyk, rows[done - 1], info.output_width, info.saw_Adobe_marker != FALSE);
        }
      }
      if (info.output_scanline == info.output_height) jpeg_finish_decompress(&info);
    });
    finished_ = info.output_scanline == info.output_height;
    return done;
  }

 private:
  Decompressor library_;
  TJPEGRowLayout layout_;
  std::vector<JSAMPLE> cmykRow_;  // four-component rows, converted by us
  bool finished_ = false;
};

// Decodes the file into raster, reusing the raster's memory, and gives the
// library's first warning. On failure the raster holds no usable picture.
void DecodePicture(TFileReader& file, DecodeSettings settings, Bitmap& raster, std::string& warning) {
  Decoding decoding(file, settings);
  const TJPEGRowLayout& layout = decoding.Layout();
  // Sized before the library allocates its own buffers, so that a picture
  // beyond Bitmap::kMaxPixels fails without the library's work. The library
  // writes every row, also of data that ends early.
  raster.ResetForOverwrite(layout.width, layout.height, layout.format);
  decoding.Start();
  JSAMPROW rows[kBandRows];
  for (std::int32_t first = 0; first < raster.Height();) {
    const auto count = static_cast<JDIMENSION>(std::min(kBandRows, raster.Height() - first));
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = raster.ScanLine(first + static_cast<std::int32_t>(i));
    first += static_cast<std::int32_t>(decoding.ReadRows(rows, count));
  }
  raster.SetPalette(layout.palette);
  warning = decoding.Warning();
}

}  // namespace

// ---------------------------------------------------------------------------

struct TJPEGReader::Held {
  TJPEGReaderState state = TJPEGReaderState::rsEmpty;
  // From rsData on; closed in rsEmpty.
  TFileReader file;
  HeaderFacts facts;
  // The decode in progress in rsDecodingRows, and the layout of the last
  // one started, kept beyond its end.
  std::unique_ptr<Decoding> rows;
  TJPEGRowLayout layout;
  DecodeSettings settings;
  std::string decodeWarning;  // the library's first in the last decode

  // Back to holding the file only: a row decode goes.
  void ToData() {
    rows.reset();
    if (state != TJPEGReaderState::rsEmpty) state = TJPEGReaderState::rsData;
  }
};

TJPEGReader::TJPEGReader() : held_(std::make_unique<Held>()) {}
TJPEGReader::~TJPEGReader() = default;

TJPEGReaderState TJPEGReader::State() const { return held_->state; }

void TJPEGReader::ReadJpegFile(const std::string& path) {
  Held& held = *held_;
  held.rows.reset();
  held.state = TJPEGReaderState::rsEmpty;
  held.facts = HeaderFacts{};
  held.decodeWarning.clear();
  try {
    held.file.Open(path);
    // An empty file is held without a look at its headers: decoding it
    // fails with the library's code for an empty input.
    if (held.file.Size() != 0) ReadHeaderFacts(held.file, held.facts);
  } catch (...) {
    held.file.Close();
    held.facts = HeaderFacts{};
    throw;
  }
  held.state = TJPEGReaderState::rsData;
}

void TJPEGReader::DecodeToBitmap(Bitmap& target) {
  Held& held = *held_;
  held.ToData();
  try {
    // Without a file the input is empty: the library reports an empty
    // input, as for an empty file.
    held.decodeWarning.clear();
    DecodePicture(held.file, held.settings, target, held.decodeWarning);
  } catch (...) {
    target.SetSize(0, 0);
    throw;
  }
}

const TJPEGRowLayout& TJPEGReader::StartRows() {
  Held& held = *held_;
  held.ToData();
  held.decodeWarning.clear();
  auto decoding = std::make_unique<Decoding>(held.file, held.settings);
  decoding->Start();
  held.layout = decoding->Layout();
  held.rows = std::move(decoding);
  held.state = TJPEGReaderState::rsDecodingRows;
  return held.layout;
}

std::int32_t TJPEGReader::ReadRows(std::span<std::uint8_t* const> rows) {
  Held& held = *held_;
  if (held.state != TJPEGReaderState::rsDecodingRows) {
    throw EInvalidGraphicOperation("JPEG rows cannot be read: no row decode has been started");
  }
  Decoding& decoding = *held.rows;
  const auto left = static_cast<std::size_t>(decoding.Layout().height - decoding.NextRow());
  const auto count = static_cast<JDIMENSION>(std::min(rows.size(), left));
  JDIMENSION done = 0;
  try {
    done = decoding.ReadRows(rows.data(), count);
  } catch (...) {
    held.ToData();
    throw;
  }
  if (held.decodeWarning.empty()) held.decodeWarning = decoding.Warning();
  if (decoding.Finished()) held.ToData();
  return static_cast<std::int32_t>(done);
}

const TJPEGRowLayout& TJPEGReader::RowLayout() const { return held_->layout; }

void TJPEGReader::SetDecodeScale(int denominator) {
  if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
    throw EInvalidGraphicOperation("JPEG decode scale 1/" + std::to_string(denominator) +
                                   " is not supported: the denominator must be 1, 2, 4 or 8");
  }
  held_->settings.scaleDenominator = denominator;
}

std::int32_t TJPEGReader::ScaledSide(std::int32_t side, int denominator) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(side) + denominator - 1) / denominator);
}

int TJPEGReader::FastDecodeScale(std::int32_t width, std::int32_t height, std::int32_t targetWidth,
                                 std::int32_t targetHeight) {
  if (targetWidth <= 0 || targetHeight <= 0) return 1;
  for (int scale : {8, 4, 2}) {
    // 64 bits: twice a side near the 32-bit limit must not wrap.
    if (ScaledSide(width, scale) >= 2 * std::int64_t{targetWidth} &&
        ScaledSide(height, scale) >= 2 * std::int64_t{targetHeight}) {
      return scale;
    }
  }
  return 1;
}

void TJPEGReader::SetFastDecoding(bool fast) { held_->settings.fast = fast; }

std::int32_t TJPEGReader::Width() const { return held_->facts.width; }
std::int32_t TJPEGReader::Height() const { return held_->facts.height; }

const std::vector<std::uint8_t>& TJPEGReader::IccProfile() const { return held_->facts.iccProfile; }
const TMetadataBlocks& TJPEGReader::Metadata() const { return held_->facts.metadata; }
std::uint64_t TJPEGReader::DecodeBufferBytes() const { return held_->facts.coefficientBytes; }
const std::string& TJPEGReader::FirstWarning() const {
  return held_->facts.warning.empty() ? held_->decodeWarning : held_->facts.warning;
}

std::uint64_t TJPEGReader::KeepCoefficientMemory(std::uint64_t bytes) { return jpeg_coefficients::KeepBytes(bytes); }

}  // namespace quorvel

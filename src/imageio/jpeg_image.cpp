#include "imageio/jpeg_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "core/file_io.h"
#include "core/errors.h"

namespace quorvel {
namespace {

// The library exchanges data with us in pieces of this many bytes.
constexpr std::size_t kPieceBytes = 4096;
// The colours a grayscale picture is dithered to: the 236 that a 256-entry
// palette had left beside the 20 the Windows desktop reserved.
constexpr int kGrayLevels = 236;
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// ---------------------------------------------------------------------------
// Errors. libjpeg reports a fatal error by calling error_exit and must not
// see it return. A C++ exception must not unwind through the library's C
// frames, so error_exit longjmps back to RunStep, whose frame and whose
// step's frame own nothing with a destructor; RunStep throws from there.

struct ErrorManager {
  jpeg_error_mgr library;  // first, so the library's pointer is ours too
  std::jmp_buf boundary;
  bool bufferFailed;       // the compressed-data buffer could not grow
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  // The ERREXIT macros have stored the message code in info->err->msg_code.
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->boundary, 1);
}
void EmitMessage(j_common_ptr, int) {}   // warnings and traces are dropped
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char*) {}
void ResetErrorManager(j_common_ptr info) {
  info->err->num_warnings = 0;
  info->err->msg_code = 0;
}

void InstallErrorManager(ErrorManager& errors) {
  jpeg_std_error(&errors.library);
  errors.library.error_exit = ErrorExit;
  errors.library.emit_message = EmitMessage;
  errors.library.output_message = OutputMessage;
  errors.library.format_message = FormatMessage;
  errors.library.reset_error_mgr = ResetErrorManager;
  errors.bufferFailed = false;
}

[[noreturn]] void ThrowLibraryFailure(const ErrorManager& errors) {
  if (errors.bufferFailed) throw EStreamError(kStreamOutOfMemoryText);
  if (errors.library.msg_code == JERR_OUT_OF_MEMORY) throw EOutOfMemory();
  throw EJPEG(errors.library.msg_code);
}

using Step = void (*)(void* context);

// Runs one step of library calls. Neither this frame nor step's may own an
// object with a destructor: a library error longjmps past them. Kept out of
// line so that the setjmp frame is this small one, never its caller's.
#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
void RunStep(ErrorManager& errors, Step step, void* context) {
  if (setjmp(errors.boundary) != 0) ThrowLibraryFailure(errors);
  step(context);
}

// ---------------------------------------------------------------------------
// Source manager: the stored bytes in pieces; past their end, an end-of-image
// marker, so that a file cut short decodes as far as it goes.

struct SourceManager {
  jpeg_source_mgr library;  // first, as above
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
// Destination manager: a fixed buffer, appended to a growing byte vector
// whenever it is full and once at the end.

struct DestinationManager {
  jpeg_destination_mgr library;  // first, as above
  JOCTET buffer[kPieceBytes];
  std::vector<std::uint8_t>* output;
};

bool Append(DestinationManager& destination, std::size_t byteCount) noexcept {
  try {
    destination.output->insert(destination.output->end(), destination.buffer,
                               destination.buffer + byteCount);
    return true;
  } catch (...) {
    return false;
  }
}

void FailBufferGrowth(j_compress_ptr info) {
  reinterpret_cast<ErrorManager*>(info->err)->bufferFailed = true;
  ERREXIT(info, JERR_OUT_OF_MEMORY);
}

void InitDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<DestinationManager*>(info->dest);
  destination->library.next_output_byte = destination->buffer;
  destination->library.free_in_buffer = kPieceBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* destination = reinterpret_cast<DestinationManager*>(info->dest);
  // The library asks only when the whole buffer is full, whatever
  // free_in_buffer says.
  if (!Append(*destination, kPieceBytes)) FailBufferGrowth(info);
  InitDestination(info);
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<DestinationManager*>(info->dest);
  if (!Append(*destination, kPieceBytes - destination->library.free_in_buffer)) {
    FailBufferGrowth(info);
  }
}

void AttachDestination(DestinationManager& destination, std::vector<std::uint8_t>& output) {
  destination.library.init_destination = InitDestination;
  destination.library.empty_output_buffer = EmptyOutputBuffer;
  destination.library.term_destination = TermDestination;
  destination.output = &output;
}

// ---------------------------------------------------------------------------
// Decoding. One context per operation, destroyed on every path out.

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  SourceManager source{};
  int scaleDenominator = 1;
  bool fast = false;
  // For ReadRows: where the rows go, and the library's palette once known.
  Bitmap* raster = nullptr;
  JSAMPLE* rowBuffer = nullptr;  // four-component rows, converted by us
  int paletteSize = 0;
  JSAMPLE palette[256] = {};

  explicit Decompressor(const std::vector<std::uint8_t>& data) {
    InstallErrorManager(errors);
    info.err = &errors.library;
    AttachSource(source, data);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  // Safe also when creating failed half-way: the library checks what it has.
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

void ReadHeader(void* context) {
  auto& d = *static_cast<Decompressor*>(context);
  jpeg_create_decompress(&d.info);
  d.info.src = &d.source.library;
  jpeg_read_header(&d.info, TRUE);
}

bool IsFourComponent(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

void ChooseDecodeParameters(void* context) {
  auto& d = *static_cast<Decompressor*>(context);
  jpeg_decompress_struct& info = d.info;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(d.scaleDenominator);
  info.do_block_smoothing = d.fast ? FALSE : TRUE;
  info.dct_method = d.fast ? JDCT_ISLOW : JDCT_FLOAT;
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
    // Straight into the raster's blue-green-red order. Files the library
    // cannot convert (two components, say) fail here with its own code.
    info.out_color_space = JCS_EXT_BGR;
  }
  jpeg_calc_output_dimensions(&info);
}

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

void ReadRows(void* context) {
  auto& d = *static_cast<Decompressor*>(context);
  jpeg_decompress_struct& info = d.info;
  jpeg_start_decompress(&info);
  if (info.quantize_colors && info.colormap != nullptr) {
    d.paletteSize = info.actual_number_of_colors;
    for (int i = 0; i < d.paletteSize; ++i) d.palette[i] = info.colormap[0][i];
  }
  const bool fourComponent = info.out_color_space == JCS_CMYK;
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<std::int32_t>(info.output_scanline);
    JSAMPROW row = fourComponent ? d.rowBuffer : d.raster->ScanLine(y);
    jpeg_read_scanlines(&info, &row, 1);
    if (fourComponent) {
      CmykRowToBgr(d.rowBuffer, d.raster->ScanLine(y), info.output_width,
                   info.saw_Adobe_marker != FALSE);
    }
  }
  jpeg_finish_decompress(&info);
}

// ---------------------------------------------------------------------------
// Encoding.

struct Compressor {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  DestinationManager destination{};
  std::int32_t width = 0;
  std::int32_t height = 0;
  int quality = 0;
  // For WriteRows: 24-bit rows; picture row y is rows->ScanLine(y - firstRow).
  const Bitmap* rows = nullptr;
  std::int32_t firstRow = 0;
  std::int32_t endRow = 0;

  explicit Compressor(std::vector<std::uint8_t>& output) {
    InstallErrorManager(errors);
    info.err = &errors.library;
    AttachDestination(destination, output);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() { jpeg_destroy_compress(&info); }
};

void StartEncoding(void* context) {
  auto& c = *static_cast<Compressor*>(context);
  jpeg_compress_struct& info = c.info;
  jpeg_create_compress(&info);
  info.dest = &c.destination.library;
  info.image_width = static_cast<JDIMENSION>(c.width);
  info.image_height = static_cast<JDIMENSION>(c.height);
  info.input_components = 3;
  // The library reads the raster's blue-green-red bytes itself; the stream
  // is the same as for red-green-blue input.
  info.in_color_space = JCS_EXT_BGR;
  // Defaults: YCbCr 4:2:0, standard quantization and Huffman tables, no
  // restart markers, sequential, a JFIF 1.01 marker with density unit 0 and
  // density 1 x 1, no Adobe marker.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, c.quality, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.optimize_coding = FALSE;
  info.smoothing_factor = 0;
  jpeg_start_compress(&info, TRUE);
}

void WriteRows(void* context) {
  auto& c = *static_cast<Compressor*>(context);
  jpeg_compress_struct& info = c.info;
  while (info.next_scanline < static_cast<JDIMENSION>(c.endRow)) {
    const auto y = static_cast<std::int32_t>(info.next_scanline) - c.firstRow;
    auto row = const_cast<JSAMPROW>(c.rows->ScanLine(y));
    jpeg_write_scanlines(&info, &row, 1);
  }
}

void FinishEncoding(void* context) { jpeg_finish_compress(&static_cast<Compressor*>(context)->info); }

// Rows converted to 24 bits this many at a time: a converted copy of the
// whole picture would double the memory the largest picture needs.
constexpr std::int32_t kStripRows = 16;

// Makes strip hold rows [first, first + count) of source in source's own
// format, then converts them to 24 bits as the whole raster would be.
void ConvertStrip(const Bitmap& source, std::int32_t first, std::int32_t count, Bitmap& strip) {
  strip.SetSize(0, 0);
  if (source.PixelFormat() == TPixelFormat::pfCustom) {
    const TDibDescription dib = *source.DibDescription();
    strip.SetCustomFormat(dib.bitCount, dib.masks);
  } else {
    strip.SetPixelFormat(source.PixelFormat());
  }
  strip.SetPalette(source.Palette());
  strip.SetSizeForOverwrite(source.Width(), count);
  const std::size_t rowBytes = source.RowBytes();
  for (std::int32_t y = 0; y < count; ++y) {
    std::memcpy(strip.ScanLine(y), source.ScanLine(first + y), rowBytes);
  }
  strip.SetPixelFormat(TPixelFormat::pf24bit);
}

// Encodes source (not empty) into output. 24-bit rows go to the library
// straight from the source; other formats through a small converted strip.
void EncodeBitmap(const Bitmap& source, int quality, std::vector<std::uint8_t>& output) {
  Compressor compressor(output);
  compressor.width = source.Width();
  compressor.height = source.Height();
  compressor.quality = quality;
  RunStep(compressor.errors, StartEncoding, &compressor);
  if (source.PixelFormat() == TPixelFormat::pf24bit) {
    compressor.rows = &source;
    compressor.endRow = source.Height();
    RunStep(compressor.errors, WriteRows, &compressor);
  } else {
    Bitmap strip;
    for (std::int32_t first = 0; first < source.Height(); first += kStripRows) {
      const std::int32_t count = std::min(kStripRows, source.Height() - first);
      ConvertStrip(source, first, count, strip);
      compressor.rows = &strip;
      compressor.firstRow = first;
      compressor.endRow = first + count;
      RunStep(compressor.errors, WriteRows, &compressor);
    }
  }
  RunStep(compressor.errors, FinishEncoding, &compressor);
}

// ---------------------------------------------------------------------------
// Decoding a whole picture.

// Decodes data at 1/scaleDenominator of its size into raster, reusing the
// raster's memory, the cheaper way when fast. On failure the raster holds no
// usable picture.
void DecodePicture(const std::vector<std::uint8_t>& data, int scaleDenominator, bool fast,
                   Bitmap& raster) {
  Decompressor decompressor(data);
  decompressor.scaleDenominator = scaleDenominator;
  decompressor.fast = fast;
  RunStep(decompressor.errors, ReadHeader, &decompressor);
  RunStep(decompressor.errors, ChooseDecodeParameters, &decompressor);
  const jpeg_decompress_struct& info = decompressor.info;

  // Sized before the library allocates its own buffers, so that a picture
  // beyond Bitmap::kMaxPixels fails without the library's work. Emptied
  // first, so that neither the old pixels nor the old row order are
  // converted or turned round for nothing.
  const bool gray = info.out_color_space == JCS_GRAYSCALE;
  raster.SetSize(0, 0);
  raster.SetTopDown(false);
  raster.SetPixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  raster.SetPalette({});
  // The library writes every row, also of data that ends early.
  raster.SetSizeForOverwrite(static_cast<std::int32_t>(info.output_width),
                             static_cast<std::int32_t>(info.output_height));
  std::vector<JSAMPLE> rowBuffer;
  if (IsFourComponent(info.jpeg_color_space)) {
    rowBuffer.resize(static_cast<std::size_t>(info.output_width) * 4);
  }
  decompressor.raster = &raster;
  decompressor.rowBuffer = rowBuffer.data();
  RunStep(decompressor.errors, ReadRows, &decompressor);

  if (decompressor.paletteSize > 0) {
    std::vector<TPaletteEntry> palette(static_cast<std::size_t>(decompressor.paletteSize));
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const std::uint8_t level = decompressor.palette[i];
      palette[i] = TPaletteEntry{level, level, level, 0};
    }
    raster.SetPalette(std::move(palette));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

struct TJPEGImage::State {
  // The whole compressed stream, valid when hasData (an empty file gives
  // empty data, which is something). The vector keeps its memory from one
  // file to the next.
  std::vector<std::uint8_t> data;
  bool hasData = false;
  // The kept decoded picture, or the source for encoding, valid when
  // hasRaster. A kept picture's memory serves the next one.
  Bitmap raster;
  bool hasRaster = false;
  bool rasterDecoded = false;  // the raster came from decoding, not SetSourceBitmap
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t quality = 90;
  bool keepDecoded = true;
  int decodeScale = 1;
  bool fastDecoding = false;
  int codecRuns = 0;

  void Clear() {
    data.clear();
    hasData = false;
    hasRaster = false;
    width = 0;
    height = 0;
  }
};

TJPEGImage::TJPEGImage() : state_(std::make_unique<State>()) {}
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::ReadJpegFile(const std::string& path) {
  State& state = *state_;
  state.Clear();
  ReadWholeFile(path, state.data);
  if (!state.data.empty()) {
    try {
      Decompressor decompressor(state.data);
      RunStep(decompressor.errors, ReadHeader, &decompressor);
      state.width = static_cast<std::int32_t>(decompressor.info.image_width);
      state.height = static_cast<std::int32_t>(decompressor.info.image_height);
    } catch (...) {
      state.data.clear();
      throw;
    }
  }
  state.hasData = true;
}

void TJPEGImage::DecodeToBitmap(Bitmap& target) {
  State& state = *state_;
  if (state.hasRaster) {
    target = state.raster;  // into target's memory where it fits
    return;
  }
  // Data left by a failed encoding is no stream; without data the library
  // reports an empty input, as for an empty file.
  if (!state.hasData) state.data.clear();
  if (state.keepDecoded) {
    DecodePicture(state.data, state.decodeScale, state.fastDecoding, state.raster);
    ++state.codecRuns;
    state.hasRaster = true;
    state.rasterDecoded = true;
    target = state.raster;
    return;
  }
  try {
    DecodePicture(state.data, state.decodeScale, state.fastDecoding, target);
  } catch (...) {
    target.SetSize(0, 0);
    throw;
  }
  ++state.codecRuns;
}

void TJPEGImage::SetKeepDecodedBitmap(bool keep) { state_->keepDecoded = keep; }
bool TJPEGImage::KeepDecodedBitmap() const { return state_->keepDecoded; }

void TJPEGImage::SetDecodeScale(int denominator) {
  if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
    throw EInvalidGraphicOperation("JPEG decode scale 1/" + std::to_string(denominator) +
                                   " is not supported: the denominator must be 1, 2, 4 or 8");
  }
  if (denominator != state_->decodeScale && state_->rasterDecoded) state_->hasRaster = false;
  state_->decodeScale = denominator;
}
int TJPEGImage::DecodeScale() const { return state_->decodeScale; }

void TJPEGImage::SetFastDecoding(bool fast) {
  if (fast != state_->fastDecoding && state_->rasterDecoded) state_->hasRaster = false;
  state_->fastDecoding = fast;
}
bool TJPEGImage::FastDecoding() const { return state_->fastDecoding; }

std::int32_t TJPEGImage::ScaledSide(std::int32_t side, int denominator) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(side) + denominator - 1) / denominator);
}

std::int32_t TJPEGImage::Width() const { return state_->width; }
std::int32_t TJPEGImage::Height() const { return state_->height; }

std::uint8_t TJPEGImage::JpegQuality() const { return state_->quality; }
void TJPEGImage::SetJpegQuality(std::uint8_t quality) { state_->quality = quality; }

void TJPEGImage::SetSourceBitmap(const Bitmap& source) {
  state_->Clear();
  state_->raster = source;  // into the memory of the previous raster where it fits
  state_->hasRaster = true;
  state_->rasterDecoded = false;
  state_->width = source.Width();
  state_->height = source.Height();
}

void TJPEGImage::SetSourceBitmap(Bitmap&& source) {
  state_->Clear();
  state_->width = source.Width();
  state_->height = source.Height();
  state_->raster = std::move(source);
  state_->hasRaster = true;
  state_->rasterDecoded = false;
}

Bitmap TJPEGImage::TakeSourceBitmap() {
  if (!state_->hasRaster) return Bitmap();
  state_->hasRaster = false;
  Bitmap source = std::move(state_->raster);
  state_->raster = Bitmap();
  return source;
}

void TJPEGImage::Compress() {
  State& state = *state_;
  if (state.hasData) return;
  state.data.clear();
  if (state.hasRaster && !state.raster.Empty()) {
    EncodeBitmap(state.raster, state.quality, state.data);
    ++state.codecRuns;
  }
  state.hasData = true;
}

void TJPEGImage::WriteJpegFile(const std::string& path) {
  Compress();
  WriteFileReplacing(path, state_->data);
}

int TJPEGImage::CodecRuns() const { return state_->codecRuns; }

}  // namespace quorvel

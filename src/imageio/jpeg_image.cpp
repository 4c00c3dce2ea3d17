#include "imageio/jpeg_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <new>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imageio/file_io_internal.h"
#include "resample/errors.h"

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
  if (errors.bufferFailed) throw EStreamError(imageio::kStreamOutOfMemoryText);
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
  info.scale_denom = 1;
  info.do_block_smoothing = TRUE;
  info.dct_method = JDCT_FLOAT;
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
  const Bitmap* raster = nullptr;  // 24-bit
  int quality = 0;

  explicit Compressor(std::vector<std::uint8_t>& output) {
    InstallErrorManager(errors);
    info.err = &errors.library;
    AttachDestination(destination, output);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() { jpeg_destroy_compress(&info); }
};

void Encode(void* context) {
  auto& c = *static_cast<Compressor*>(context);
  jpeg_compress_struct& info = c.info;
  jpeg_create_compress(&info);
  info.dest = &c.destination.library;
  info.image_width = static_cast<JDIMENSION>(c.raster->Width());
  info.image_height = static_cast<JDIMENSION>(c.raster->Height());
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
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(c.raster->ScanLine(static_cast<std::int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
}

}  // namespace

// ---------------------------------------------------------------------------

struct TJPEGImage::State {
  // The whole compressed stream; none until a file is read or a source
  // encoded (an empty file gives empty data, which is something).
  std::optional<std::vector<std::uint8_t>> data;
  // The last decoded raster, or the source for encoding.
  std::optional<Bitmap> raster;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t quality = 90;
  int codecRuns = 0;

  void Clear() {
    data.reset();
    raster.reset();
    width = 0;
    height = 0;
  }
};

TJPEGImage::TJPEGImage() : state_(std::make_unique<State>()) {}
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::ReadJpegFile(const std::string& path) {
  state_->Clear();
  std::vector<std::uint8_t> data = imageio::ReadWholeFile(path);
  if (!data.empty()) {
    Decompressor decompressor(data);
    RunStep(decompressor.errors, ReadHeader, &decompressor);
    state_->width = static_cast<std::int32_t>(decompressor.info.image_width);
    state_->height = static_cast<std::int32_t>(decompressor.info.image_height);
  }
  state_->data = std::move(data);
}

void TJPEGImage::DecodeToBitmap(Bitmap& target) {
  if (!state_->raster) {
    static const std::vector<std::uint8_t> kNoData;
    Decompressor decompressor(state_->data ? *state_->data : kNoData);
    RunStep(decompressor.errors, ReadHeader, &decompressor);
    RunStep(decompressor.errors, ChooseDecodeParameters, &decompressor);
    const jpeg_decompress_struct& info = decompressor.info;

    // Sized before the library allocates its own buffers, so that a picture
    // beyond Bitmap::kMaxPixels fails without the library's work.
    const bool gray = info.out_color_space == JCS_GRAYSCALE;
    Bitmap raster;
    raster.SetPixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    raster.SetSize(static_cast<std::int32_t>(info.output_width),
                   static_cast<std::int32_t>(info.output_height));
    std::vector<JSAMPLE> rowBuffer;
    if (IsFourComponent(info.jpeg_color_space)) {
      rowBuffer.resize(static_cast<std::size_t>(info.output_width) * 4);
    }
    decompressor.raster = &raster;
    decompressor.rowBuffer = rowBuffer.data();
    RunStep(decompressor.errors, ReadRows, &decompressor);
    ++state_->codecRuns;

    if (decompressor.paletteSize > 0) {
      std::vector<TPaletteEntry> palette(static_cast<std::size_t>(decompressor.paletteSize));
      for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint8_t level = decompressor.palette[i];
        palette[i] = TPaletteEntry{level, level, level, 0};
      }
      raster.SetPalette(std::move(palette));
    }
    state_->raster = std::move(raster);
  }
  target = *state_->raster;
}

std::int32_t TJPEGImage::Width() const { return state_->width; }
std::int32_t TJPEGImage::Height() const { return state_->height; }

std::uint8_t TJPEGImage::JpegQuality() const { return state_->quality; }
void TJPEGImage::SetJpegQuality(std::uint8_t quality) { state_->quality = quality; }

void TJPEGImage::SetSourceBitmap(const Bitmap& source) {
  state_->Clear();
  state_->raster = source;
  state_->width = source.Width();
  state_->height = source.Height();
}

void TJPEGImage::WriteJpegFile(const std::string& path) {
  if (!state_->data) {
    std::vector<std::uint8_t> output;
    if (state_->raster && !state_->raster->Empty()) {
      const Bitmap& source = *state_->raster;
      std::optional<Bitmap> converted;
      if (source.PixelFormat() != TPixelFormat::pf24bit) {
        converted = source;
        converted->SetPixelFormat(TPixelFormat::pf24bit);
      }
      Compressor compressor(output);
      compressor.raster = converted ? &*converted : &source;
      compressor.quality = state_->quality;
      RunStep(compressor.errors, Encode, &compressor);
      ++state_->codecRuns;
    }
    state_->data = std::move(output);
  }
  imageio::WriteFileReplacing(path, *state_->data);
}

int TJPEGImage::CodecRuns() const { return state_->codecRuns; }

}  // namespace quorvel

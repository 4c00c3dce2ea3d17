#include "imageio/jpeg_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/jpeg_library_internal.h"
#include "imageio/jpeg_metadata_internal.h"
#include "imageio/row_band.h"

namespace quorvel {
namespace {

using jpeg_library::ErrorManager;
using jpeg_library::kPieceBytes;
using jpeg_library::RunInBoundary;
using jpeg_library::TManagerFailure;

// ---------------------------------------------------------------------------
// Destination manager: a fixed buffer, appended to a growing byte vector
// whenever it is full and once at the end.

struct DestinationManager {
  jpeg_destination_mgr library;  // first, so the library's pointer is ours too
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

void InitDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<DestinationManager*>(info->dest);
  destination->library.next_output_byte = destination->buffer;
  destination->library.free_in_buffer = kPieceBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* destination = reinterpret_cast<DestinationManager*>(info->dest);
  // The library asks only when the whole buffer is full, whatever
  // free_in_buffer says.
  if (!Append(*destination, kPieceBytes)) {
    jpeg_library::FailInManager(reinterpret_cast<j_common_ptr>(info), TManagerFailure::mfBufferGrowth);
  }
  InitDestination(info);
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<DestinationManager*>(info->dest);
  if (!Append(*destination, kPieceBytes - destination->library.free_in_buffer)) {
    jpeg_library::FailInManager(reinterpret_cast<j_common_ptr>(info), TManagerFailure::mfBufferGrowth);
  }
}

void AttachDestination(DestinationManager& destination, std::vector<std::uint8_t>& output) {
  destination.library.init_destination = InitDestination;
  destination.library.empty_output_buffer = EmptyOutputBuffer;
  destination.library.term_destination = TermDestination;
  destination.output = &output;
}

// ---------------------------------------------------------------------------
// One encoding, from the parameters to the end of the stream: 24-bit
// blue-green-red rows in, top row first, however many at a time. The
// library context is destroyed on every path out; it does not move, since
// the library keeps pointers to its managers.

class Encoding {
 public:
  // Starts a stream of width x height pixels (both above 0) at quality
  // (the library takes values above 100 as 100) and coding, with the ICC profile
  // (may be empty) and the metadata, into output, which it appends to.
  Encoding(std::int32_t width, std::int32_t height, int quality, const TJpegCoding& coding,
           std::span<const std::uint8_t> iccProfile, const TMetadataBlocks& metadata,
           std::vector<std::uint8_t>& output)
      : height_(height) {
    jpeg_library::InstallErrorManager(errors_);
    info_.err = &errors_.library;
    AttachDestination(destination_, output);
    jpeg_compress_struct& info = info_;
    DestinationManager& destination = destination_;
    const JOCTET* profile = iccProfile.data();
    const auto profileBytes = static_cast<unsigned>(
        iccProfile.size() <= TJPEGWriter::kMaxIccProfileBytes ? iccProfile.size() : 0);
    const jpeg_metadata::TPayloads payloads = jpeg_metadata::PayloadsFor(metadata);
    RunInBoundary(errors_, [&info, &destination, width, height, quality, &coding, profile, profileBytes,
                            &payloads] {
      jpeg_create_compress(&info);
      info.dest = &destination.library;
      info.image_width = static_cast<JDIMENSION>(width);
      info.image_height = static_cast<JDIMENSION>(height);
      info.input_components = 3;
      // The library reads the raster's blue-green-red bytes itself; the
      // stream is the same as for red-green-blue input.
      info.in_color_space = JCS_EXT_BGR;
      // Defaults: YCbCr 4:2:0, standard quantization and Huffman tables, no
      // restart markers, sequential, a JFIF 1.01 marker with density unit 0
      // and density 1 x 1, no Adobe marker.
      jpeg_set_defaults(&info);
      jpeg_set_quality(&info, quality, TRUE);
      info.dct_method = JDCT_FLOAT;
      info.optimize_coding = coding.optimizeHuffman ? TRUE : FALSE;
      info.smoothing_factor = 0;
      // The colour components stay 1 x 1; the brightness carries the ratio.
      jpeg_component_info& brightness = info.comp_info[0];
      brightness.h_samp_factor = coding.subsampling == TChromaSubsampling::cs444 ? 1 : 2;
      brightness.v_samp_factor = coding.subsampling == TChromaSubsampling::cs420 ? 2 : 1;
      // After the sampling: the script is made for the components as set.
      if (coding.progressive) jpeg_simple_progression(&info);
      jpeg_start_compress(&info, TRUE);
      // After the JFIF marker, which JFIF readers need first, Exif and XMP,
      // then the profile in as many chunks as it needs, then IPTC: the
      // order of cameras and Photoshop, which viewers read.
      const auto write = [&info](int code, const std::vector<std::uint8_t>& payload) {
        jpeg_write_marker(&info, code, payload.data(), static_cast<unsigned>(payload.size()));
      };
      for (const auto& payload : payloads.app1) write(jpeg_metadata::kApp1, payload);
      if (profileBytes > 0) jpeg_write_icc_profile(&info, profile, profileBytes);
      for (const auto& payload : payloads.app13) write(jpeg_metadata::kApp13, payload);
    });
  }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
  ~Encoding() { jpeg_destroy_compress(&info_); }

  std::int32_t NextRow() const { return static_cast<std::int32_t>(info_.next_scanline); }
  std::int32_t RowsLeft() const { return height_ - NextRow(); }

  // Hands the library rows[0..count), no more than are left; the call
  // that hands over the last row also ends the stream.
  void WriteRows(const std::uint8_t* const* rows, JDIMENSION count) {
    jpeg_compress_struct& info = info_;
    RunInBoundary(errors_, [&info, rows, count] {
      // The library only reads the rows; its interface is older than const.
      auto writable = reinterpret_cast<JSAMPARRAY>(const_cast<std::uint8_t**>(rows));
      JDIMENSION done = 0;
      while (done < count && info.next_scanline < info.image_height) {
        done += jpeg_write_scanlines(&info, writable + done, count - done);
      }
      if (info.next_scanline == info.image_height) jpeg_finish_compress(&info);
    });
  }

 private:
  jpeg_compress_struct info_{};
  ErrorManager errors_{};
  DestinationManager destination_{};
  std::int32_t height_;
};

// Makes strip hold rows [first, first + count) of source in source's own
// format, then converts them to 24 bits as the whole raster would be.
void ConvertStrip(const Bitmap& source, std::int32_t first, std::int32_t count, Bitmap& strip) {
  strip.ResetForOverwriteLike(source, source.Width(), count);
  const std::size_t rowBytes = source.RowBytes();
  for (std::int32_t y = 0; y < count; ++y) {
    std::memcpy(strip.ScanLine(y), source.ScanLine(first + y), rowBytes);
  }
  strip.SetPixelFormat(TPixelFormat::pf24bit);
}

// Encodes source (not empty) into output. 24-bit rows go to the library
// straight from the source; other formats through a converted strip of a
// band's rows, since a converted copy of the whole picture would double the
// memory the largest picture needs.
void EncodeBitmap(const Bitmap& source, int quality, const TJpegCoding& coding,
                  std::span<const std::uint8_t> iccProfile, const TMetadataBlocks& metadata,
                  std::vector<std::uint8_t>& output) {
  Encoding encoding(source.Width(), source.Height(), quality, coding, iccProfile, metadata, output);
  const bool direct = source.PixelFormat() == TPixelFormat::pf24bit;
  Bitmap strip;
  const std::uint8_t* rows[kBandRows];
  for (std::int32_t first = 0; first < source.Height(); first += kBandRows) {
    const std::int32_t count = std::min(kBandRows, source.Height() - first);
    if (!direct) ConvertStrip(source, first, count, strip);
    for (std::int32_t i = 0; i < count; ++i) rows[i] = direct ? source.ScanLine(first + i) : strip.ScanLine(i);
    encoding.WriteRows(rows, static_cast<JDIMENSION>(count));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

struct TJPEGWriter::Held {
  TJPEGWriterState state = TJPEGWriterState::wsEmpty;
  // The source in wsSource and wsSourceAndData, with the profile to write;
  // the raster's memory serves the next source.
  Bitmap source;
  std::vector<std::uint8_t> iccProfile;
  TMetadataBlocks metadata;
  // The encoding in progress in wsEncodingRows.
  std::unique_ptr<Encoding> rows;
  // The compressed stream in wsSourceAndData and wsData, growing in
  // wsEncodingRows. The vector keeps its memory from one picture to the
  // next.
  std::vector<std::uint8_t> data;
  std::uint8_t quality = 90;
  TJpegCoding coding;
  int codecRuns = 0;

  bool HasData() const {
    return state == TJPEGWriterState::wsSourceAndData || state == TJPEGWriterState::wsData;
  }
  void NewSource() {
    rows.reset();
    state = TJPEGWriterState::wsSource;
  }
};

TJPEGWriter::TJPEGWriter() : held_(std::make_unique<Held>()) {}
TJPEGWriter::~TJPEGWriter() = default;

TJPEGWriterState TJPEGWriter::State() const { return held_->state; }

std::uint8_t TJPEGWriter::JpegQuality() const { return held_->quality; }
void TJPEGWriter::SetJpegQuality(std::uint8_t quality) { held_->quality = quality; }

const TJpegCoding& TJPEGWriter::Coding() const { return held_->coding; }
void TJPEGWriter::SetCoding(const TJpegCoding& coding) { held_->coding = coding; }

void TJPEGWriter::SetSourceBitmap(const Bitmap& source, std::vector<std::uint8_t> iccProfile,
                                  TMetadataBlocks metadata) {
  held_->source = source;  // into the memory of the previous source where it fits
  held_->iccProfile = std::move(iccProfile);
  held_->metadata = std::move(metadata);
  held_->NewSource();
}

void TJPEGWriter::SetSourceBitmap(Bitmap&& source, std::vector<std::uint8_t> iccProfile, TMetadataBlocks metadata) {
  held_->source = std::move(source);
  held_->iccProfile = std::move(iccProfile);
  held_->metadata = std::move(metadata);
  held_->NewSource();
}

Bitmap TJPEGWriter::TakeSourceBitmap() {
  Held& held = *held_;
  if (held.state != TJPEGWriterState::wsSource && held.state != TJPEGWriterState::wsSourceAndData) {
    return Bitmap();
  }
  held.state = held.state == TJPEGWriterState::wsSourceAndData ? TJPEGWriterState::wsData
                                                                : TJPEGWriterState::wsEmpty;
  Bitmap source = std::move(held.source);
  held.source = Bitmap();
  return source;
}

void TJPEGWriter::Compress() {
  Held& held = *held_;
  if (held.HasData()) return;
  if (held.state == TJPEGWriterState::wsEncodingRows) {
    throw EInvalidGraphicOperation("JPEG stream is not complete: " + std::to_string(held.rows->NextRow()) +
                                   " of " + std::to_string(held.rows->NextRow() + held.rows->RowsLeft()) +
                                   " rows were written");
  }
  held.data.clear();
  if (held.state == TJPEGWriterState::wsSource && !held.source.Empty()) {
    try {
      EncodeBitmap(held.source, held.quality, held.coding, held.iccProfile, held.metadata, held.data);
    } catch (...) {
      held.data.clear();
      throw;
    }
    ++held.codecRuns;
  }
  held.state = held.state == TJPEGWriterState::wsSource ? TJPEGWriterState::wsSourceAndData
                                                         : TJPEGWriterState::wsData;
}

void TJPEGWriter::StartRows(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> iccProfile,
                            const TMetadataBlocks& metadata) {
  Held& held = *held_;
  RefuseNegativeSides(width, height);
  held.rows.reset();
  held.state = TJPEGWriterState::wsEmpty;
  held.data.clear();
  held.source.Clear();  // no raster stays behind the rows
  if (width == 0 || height == 0) {
    held.state = TJPEGWriterState::wsData;
    return;
  }
  held.rows = std::make_unique<Encoding>(width, height, held.quality, held.coding, iccProfile, metadata, held.data);
  held.state = TJPEGWriterState::wsEncodingRows;
}

void TJPEGWriter::WriteRows(std::span<const std::uint8_t* const> rows) {
  Held& held = *held_;
  if (held.state != TJPEGWriterState::wsEncodingRows) {
    throw EInvalidGraphicOperation("JPEG rows cannot be written: no row encoding has been started");
  }
  Encoding& encoding = *held.rows;
  if (rows.size() > static_cast<std::size_t>(encoding.RowsLeft())) {
    throw EInvalidGraphicOperation("JPEG rows cannot be written: " + std::to_string(rows.size()) +
                                   " rows given, " + std::to_string(encoding.RowsLeft()) + " left");
  }
  try {
    encoding.WriteRows(rows.data(), static_cast<JDIMENSION>(rows.size()));
  } catch (...) {
    held.rows.reset();
    held.data.clear();
    held.state = TJPEGWriterState::wsEmpty;
    throw;
  }
  if (encoding.RowsLeft() == 0) {
    held.rows.reset();
    held.state = TJPEGWriterState::wsData;
    ++held.codecRuns;
  }
}

std::size_t TJPEGWriter::CompressedSize() const { return held_->HasData() ? held_->data.size() : 0; }

void TJPEGWriter::Swap(TJPEGWriter& other) noexcept { held_.swap(other.held_); }

void TJPEGWriter::WriteJpegFile(const std::string& path, const std::optional<TFileTime>& modified) {
  Compress();
  WriteFileReplacing(path, held_->data, modified);
}

int TJPEGWriter::CodecRuns() const { return held_->codecRuns; }

}  // namespace quorvel

#pragma once
// Writing JPEG files: a source raster, or rows handed over one band at a
// time, encoded as a baseline JFIF stream (4:2:0, the standard tables
// scaled by the quality, float DCT) unless the writer's coding asks for
// more (jpeg_coding.h), and the file that holds exactly those bytes. A writer serves picture after picture and keeps its buffers from
// one to the next.
//
// States (State()):
//   wsEmpty          nothing held: new.
//   wsSource         a source raster, not encoded yet.
//   wsSourceAndData  the source and its compressed data.
//   wsEncodingRows   an encoding in progress that takes rows (StartRows,
//                    WriteRows); no raster of the picture exists.
//   wsData           compressed data without a source: the source was
//                    handed back (TakeSourceBitmap), or the data came from
//                    rows, or from nothing (an empty source, or none, gives
//                    empty data).
// SetSourceBitmap goes to wsSource from every state. Compress (and
// WriteJpegFile, which compresses first) goes from wsSource to
// wsSourceAndData and from wsEmpty to wsData; with compressed data held it
// does nothing, so the same bytes are written again. TakeSourceBitmap goes
// from wsSourceAndData to wsData and from wsSource to wsEmpty. StartRows
// goes to wsEncodingRows from every state; the WriteRows call that hands
// over the last row goes to wsData, a failure to wsEmpty. SetSourceBitmap
// and StartRows abandon an encoding in progress.
//
// Colour profiles and metadata: an ICC profile handed over with the source
// or to StartRows is written unchanged into APP2 "ICC_PROFILE" chunks (as
// many chunks as it needs); the pixels are not converted. Without one, the
// stream has none. A profile longer than the 255 chunks a stream can carry
// (kMaxIccProfileBytes) is left out. Metadata handed over with them is
// written as it is: Exif and XMP in APP1 markers (the extended XMP split
// over as many as it needs, only with its standard packet), IPTC as
// Photoshop's IPTC resource in an APP13 marker; a block larger than its
// marker holds is left out. The order: JFIF, Exif, XMP, extended XMP, ICC,
// IPTC. Without metadata, the stream is the one it was before there was any.
//
// Threads: as for TJPEGReader (jpeg_reader.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/file_time.h"
#include "imageio/jpeg_coding.h"
#include "imageio/metadata_blocks.h"

namespace quorvel {

enum class TJPEGWriterState { wsEmpty, wsSource, wsSourceAndData, wsEncodingRows, wsData };

class TJPEGWriter {
 public:
  // 255 chunks of 65519 bytes.
  static constexpr std::size_t kMaxIccProfileBytes = 255 * 65519;

  TJPEGWriter();
  ~TJPEGWriter();
  TJPEGWriter(const TJPEGWriter&) = delete;
  TJPEGWriter& operator=(const TJPEGWriter&) = delete;

  TJPEGWriterState State() const;

  // Quality for the next encoding; default 90. Values above 100 act as 100.
  // Compressed data already made keeps the quality it was made with.
  std::uint8_t JpegQuality() const;
  void SetJpegQuality(std::uint8_t quality);
  // How the next encoding codes the picture beyond its quality; by default
  // the stream of TJpegCoding{}. Like the quality, it does not change
  // compressed data already made.
  const TJpegCoding& Coding() const;
  void SetCoding(const TJpegCoding& coding);

  // Keeps a copy of source for encoding, with the ICC profile and the
  // metadata to write into the stream (empty: none), and drops any
  // compressed data.
  void SetSourceBitmap(const Bitmap& source, std::vector<std::uint8_t> iccProfile = {},
                       TMetadataBlocks metadata = {});
  // The same, taking source over without a copy.
  void SetSourceBitmap(Bitmap&& source, std::vector<std::uint8_t> iccProfile = {}, TMetadataBlocks metadata = {});
  // Hands the source bitmap back (an empty one when there is none), so its
  // memory can serve the next picture. Compressed data already made stays
  // and is written again by WriteJpegFile; taken before any encoding,
  // nothing is left to encode (WriteJpegFile then writes 0 bytes).
  Bitmap TakeSourceBitmap();

  // Encodes the source now and keeps the bytes, writing nothing;
  // WriteJpegFile then writes them without encoding again. Nothing happens
  // when compressed data is held already. Any pixel format is encoded in
  // colour as its 24-bit picture; both row orders give the same stream. A
  // source of width or height 0 gives empty data. Lets one thread encode
  // and another write. Throws EJPEG, EOutOfMemory, EStreamError; after a
  // failure the source is still held and the next call tries again. While
  // rows are being encoded it throws EInvalidGraphicOperation: the stream
  // is not complete.
  void Compress();

  // Starts encoding a picture of width x height pixels at the quality set
  // now, with the ICC profile and the metadata to write into the stream
  // (empty: none); the rows follow through WriteRows. The stream is byte for byte the one
  // SetSourceBitmap and Compress make of the same pixels. A width or height
  // of 0 gives empty data at once (wsData). A source still held is dropped
  // (take it back first to reuse its memory). Throws EJPEG (a side above
  // 65500), EInvalidGraphicOperation (a negative side), EOutOfMemory,
  // EStreamError.
  void StartRows(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> iccProfile = {},
                 const TMetadataBlocks& metadata = {});

  // Encodes the next rows, top row first: rows[i] holds width * 3 bytes of
  // blue, green, red. The call that hands over the last row ends the
  // stream (wsData). Throws EInvalidGraphicOperation, before encoding
  // anything, when no encoding is in progress or more rows are given than
  // are left; otherwise what StartRows throws, and the encoding is gone.
  void WriteRows(std::span<const std::uint8_t* const> rows);

  // The bytes of compressed data held, which WriteJpegFile writes: 0 when
  // none is held (or it is empty).
  std::size_t CompressedSize() const;

  // Exchanges everything the two writers hold (state, source, compressed
  // data, quality, coding, counts), so that one keeps an encoding while the other
  // tries another.
  void Swap(TJPEGWriter& other) noexcept;

  // Compresses as Compress does, then writes exactly the compressed bytes to
  // path, replacing the file there, with the modification time given (or
  // the time of writing). The file is written under a temporary name and
  // renamed into place, so a failure never leaves a truncated picture (see
  // WriteFileReplacing). Throws what Compress throws, EFCreateError (also
  // for an existing read-only file), EWriteError. Empty data gives a 0-byte
  // file.
  void WriteJpegFile(const std::string& path, const std::optional<TFileTime>& modified = std::nullopt);

  // How often this writer has run the library to encode a whole picture;
  // shows that compressed data is reused.
  int CodecRuns() const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace quorvel

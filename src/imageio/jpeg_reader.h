#pragma once
// Reading JPEG files: a file, its headers checked and the file kept open,
// and the picture it decodes to, as a whole raster or row by row. A reader
// serves file after file and keeps its buffers from one to the next.
//
// States (State()):
//   rsEmpty          nothing held: new, or after a failed read.
//   rsData           a file whose headers were checked (an empty file
//                    counts too), kept open.
//   rsDecodingRows   the file and a decode in progress that hands out rows
//                    (StartRows, ReadRows); no raster exists.
// ReadJpegFile goes to rsData from every state, or to rsEmpty when it
// fails. DecodeToBitmap ends in rsData. StartRows goes to rsDecodingRows;
// the ReadRows call that hands out the last row, and a failure, go back to
// rsData. A call that reads or decodes anew abandons a row decode in
// progress, which keeps the decode settings it started with.
//
// Size limits. A whole raster has at most Bitmap::kMaxPixels pixels. Rows
// need no raster: a baseline (single-scan) file decodes row by row at any
// size the format allows (65500 x 65500), in memory for a few rows. A
// progressive (or otherwise multi-scan) file needs the library's buffer of
// all its DCT coefficients, 2 bytes per sample: 3 bytes per pixel for 4:2:0
// colour, 6 for 4:4:4, 2 for gray, 8 for CMYK. Such a file of more than
// Bitmap::kMaxPixels pixels is refused when that buffer would exceed
// kMaxCoefficientBytes (1 GiB: about 358 million pixels at 4:2:0).
//
// Threads: a reader is used by one thread at a time. Different readers and
// writers share nothing that changes (each operation has its own library
// context, and the library keeps its CPU-feature flags per thread), so they
// can work on different threads at once.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "imageio/metadata_blocks.h"
#include "imageio/picture_format.h"
#include "imageio/picture_reader.h"

namespace quorvel {

enum class TJPEGReaderState { rsEmpty, rsData, rsDecodingRows };

// What a row decode hands out, known once it has started.
struct TJPEGRowLayout {
  // The decoded size: the full size at the decode scale.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // pf24bit: blue, green, red bytes (colour files, CMYK and YCCK converted).
  // pf8bit: one palette index a pixel (gray files, dithered).
  TPixelFormat format = TPixelFormat::pf24bit;
  // For pf8bit the 236 ascending gray levels; empty for pf24bit.
  std::vector<TPaletteEntry> palette;
  // Bytes the decoder writes into each row: width * 3, or width.
  std::size_t rowBytes = 0;
};

// The library's code for an input without a single byte, the EJPEG an empty
// file fails with when it is decoded.
inline constexpr int kJpegEmptyInputCode = 42;

class TJPEGReader {
 public:
  // The most a multi-scan file of more than Bitmap::kMaxPixels pixels may
  // need for the library's coefficient buffer.
  static constexpr std::uint64_t kMaxCoefficientBytes = std::uint64_t{1} << 30;

  TJPEGReader();
  ~TJPEGReader();
  TJPEGReader(const TJPEGReader&) = delete;
  TJPEGReader& operator=(const TJPEGReader&) = delete;

  TJPEGReaderState State() const;

  // Opens the file and checks its JPEG headers; decodes nothing. The file
  // stays open until the next read or the reader's end, and every decode
  // reads it again from its first byte, in pieces, so that the compressed
  // data of a huge picture never sits in memory whole. An empty file reads
  // without error (decoding then fails with code 42). Nothing is kept when
  // it fails. Throws EFOpenError, EReadError, EJPEG (53: not a JPEG stream;
  // the library's code for other damage before the first scan),
  // EStreamError; a decode throws EReadError when the file cannot be read
  // any more.
  void ReadJpegFile(const std::string& path);

  // Makes target hold the decoded picture, decoded straight into target's
  // memory (reused where the picture fits) with no copy kept: 24-bit
  // blue-green-red for colour (RGB, YCbCr, CMYK and YCCK files), 8-bit with a
  // 236-level gray palette (Floyd-Steinberg dithered) for grayscale; rows
  // bottom-up. Data that ends early decodes as if the picture ended there.
  // Each call decodes anew. Without a file (rsEmpty) it fails as an empty
  // file does. Throws EJPEG (42: no data; two-component and other
  // unconvertible files), EOutOfMemory, EOutOfResources (more than
  // Bitmap::kMaxPixels pixels, or see the size limits above), EReadError; a
  // failure leaves target empty (0 x 0, its memory kept).
  void DecodeToBitmap(Bitmap& target);

  // Starts decoding the picture row by row, with the decode settings as they
  // are now: the same pixels as DecodeToBitmap, handed out by ReadRows top
  // row first, with no raster of the picture anywhere (see the size limits
  // above). Returns the layout of the rows, which stays valid after the last
  // row, until the next StartRows.
  // Throws what DecodeToBitmap throws, but no raster limit applies.
  const TJPEGRowLayout& StartRows();

  // Decodes the next rows into rows[0], rows[1], ... (each with room for
  // RowLayout().rowBytes bytes; nothing beyond is written) and returns how
  // many it decoded: rows.size(), or fewer when the picture ends first. The
  // call that decodes the last row also finishes the stream and returns to
  // rsData; so does a failure, which leaves the rows of that call undefined.
  // Throws what DecodeToBitmap throws, and EInvalidGraphicOperation when no
  // row decode is in progress.
  std::int32_t ReadRows(std::span<std::uint8_t* const> rows);

  // The layout the last StartRows returned.
  const TJPEGRowLayout& RowLayout() const;

  // Decodes at 1/denominator of the full size (1, 2, 4 or 8) with the
  // library's scaling in the DCT: much faster for 2 and more, and not the
  // pixels a full decode and a resize would give. Default 1, the full size.
  // Each side becomes ScaledSide(side, denominator). Other denominators
  // throw EInvalidGraphicOperation.
  void SetDecodeScale(int denominator);
  // A side of the full picture at 1/denominator: rounded up, as the library
  // does (a side of 1 stays 1).
  static std::int32_t ScaledSide(std::int32_t side, int denominator);
  // The largest of 8, 4 and 2 at which the scaled sides of a width x height
  // picture stay at least twice the target's; 1 when none does, or when a
  // target side is below 1.
  static int FastDecodeScale(std::int32_t width, std::int32_t height, std::int32_t targetWidth,
                             std::int32_t targetHeight);

  // On: decoding takes the library's cheaper ways, the integer DCT instead
  // of the floating-point one and no block smoothing. A little faster, and
  // not the pixels of the default decode (a mean difference of about 0.05
  // levels once resampled): meant for pictures that are resampled
  // afterwards. Default off.
  void SetFastDecoding(bool fast);

  // Size of the picture held, from the headers the read checked: the full
  // size, whatever the decode scale; 0 x 0 when there is none.
  std::int32_t Width() const;
  std::int32_t Height() const;

  // The ICC colour profile of the file held, joined from its APP2
  // "ICC_PROFILE" chunks exactly as stored; empty when it has none, or when
  // its chunks are incomplete or inconsistent.
  const std::vector<std::uint8_t>& IccProfile() const;

  // The metadata of the file held, as its markers carry it (Exif and XMP in
  // APP1 markers, IPTC among Photoshop's resources in APP13 markers; see
  // TMetadataBlocks for which ones count). Not checked further.
  const TMetadataBlocks& Metadata() const;

  // The memory the library takes for a decode of the file held beyond a few
  // rows: the buffer of all DCT coefficients of a multi-scan (progressive)
  // file, whatever the decode scale; 0 for a single-scan file. Lets a caller
  // that decodes several files at once keep their sum in bounds.
  std::uint64_t DecodeBufferBytes() const;

  // The library's text of its first warning about the file held (damaged
  // data it decoded past: "Premature end of JPEG file"): at its headers, or
  // else in the last decode, whole or by rows so far; empty: none.
  const std::string& FirstWarning() const;

  // The coefficient buffers of multi-scan files, of every reader of the
  // process, come from one store and go back to it when their decode
  // ends: the store keeps them for the next decode, whose buffer then
  // reuses memory already in place instead of new pages from the system,
  // while the buffers kept and those in use stay within bytes together (0,
  // the default, keeps none). Kept buffers beyond a smaller limit are freed
  // at once. Returns the limit before.
  static std::uint64_t KeepCoefficientMemory(std::uint64_t bytes);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// JPEG files behind the picture reader interface: a TJPEGReader with the
// file kept open (OpenJpegFile). Gray files give rows of their 236 dithered
// levels in 24 bits, exactly as the whole 8-bit raster converts to 24 bits;
// ReadPicture gives that 8-bit raster itself. A fast request decodes at
// FastDecodeScale with the cheaper settings (SetFastDecoding). An empty file
// opens as a picture of 0 x 0 and fails at decoding with code 42.
bool IsJpegFile(std::span<const std::uint8_t> firstBytes);
std::unique_ptr<TPictureReader> MakeJpegReader();

// The format table's entry.
inline constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg", ".img"};
inline constexpr std::string_view kJpegAliases[] = {"jpg"};
inline constexpr TPictureFormat kJpegFormat{.name = "jpeg",
                                            .aliases = kJpegAliases,
                                            .title = "JPEG",
                                            .extensions = kJpegExtensions,
                                            .recognises = IsJpegFile,
                                            .makeReader = MakeJpegReader,
                                            .onByDefault = true,
                                            .keepsName = true,
                                            .opensLight = true};

}  // namespace quorvel

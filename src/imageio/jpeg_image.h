#pragma once
// A JPEG picture: compressed data read from a file or made by encoding, and
// the raster it decodes to or was encoded from. One object reads and decodes,
// another encodes and writes; both can be reused for many files, and keep
// their buffers from one file to the next.
//
// Threads: an object is used by one thread at a time. Different objects share
// nothing that changes (each operation has its own library context, and the
// library keeps its own CPU-feature flags per thread), so they can work on
// different threads at once.

#include <cstdint>
#include <memory>
#include <string>

#include "core/bitmap.h"

namespace quorvel {

class TJPEGImage {
 public:
  TJPEGImage();
  ~TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // Reads the whole file and checks its JPEG headers; decodes nothing. An
  // empty file reads without error (DecodeToBitmap then fails with code 42).
  // Nothing is kept when it fails. Throws EFOpenError, EReadError, EJPEG
  // (53: not a JPEG stream), EStreamError.
  void ReadJpegFile(const std::string& path);

  // Makes target hold the decoded picture: 24-bit blue-green-red for colour
  // (RGB, YCbCr, CMYK and YCCK files), 8-bit with a 236-level gray palette
  // (Floyd-Steinberg dithered) for grayscale; rows bottom-up. Target's memory
  // is reused when the picture fits in it. Data that ends early decodes as if
  // the picture ended there. Throws EJPEG (42: no data; two-component and
  // other unconvertible files), EOutOfMemory, EOutOfResources (more than
  // Bitmap::kMaxPixels pixels).
  // While KeepDecodedBitmap is on (the default), the picture is decoded once
  // and kept; later calls copy it, so changing target never changes it, and a
  // failure leaves target as it was. With it off, see SetKeepDecodedBitmap.
  void DecodeToBitmap(Bitmap& target);

  // Off: DecodeToBitmap decodes straight into target and keeps no copy, so a
  // picture that is decoded once costs no copy and no second raster; a later
  // DecodeToBitmap without a new read decodes again, and a failure leaves
  // target empty (0 x 0, its memory kept). A picture already kept is still
  // handed out until the next read.
  void SetKeepDecodedBitmap(bool keep);
  bool KeepDecodedBitmap() const;

  // Decodes at 1/denominator of the full size (1, 2, 4 or 8) with the
  // library's scaling in the DCT: much faster for 2 and more, and not the
  // pixels a full decode and a resize would give. Default 1, the full size.
  // Each side becomes ScaledSide(side, denominator). A change drops a kept
  // decoded picture. Other denominators throw EInvalidGraphicOperation.
  void SetDecodeScale(int denominator);
  int DecodeScale() const;
  // A side of the full picture at 1/denominator: rounded up, as the library
  // does (a side of 1 stays 1).
  static std::int32_t ScaledSide(std::int32_t side, int denominator);

  // On: DecodeToBitmap takes the library's cheaper ways, the integer DCT
  // instead of the floating-point one and no block smoothing. A little
  // faster, and not the pixels of the default decode (a mean difference of
  // about 0.05 levels once resampled): meant for pictures that are resampled
  // afterwards. Default off. A change drops a kept decoded picture.
  void SetFastDecoding(bool fast);
  bool FastDecoding() const;

  // Size of the picture held: from the headers ReadJpegFile checked (the full
  // size, whatever the decode scale), or of the source bitmap; 0 x 0 when
  // there is none.
  std::int32_t Width() const;
  std::int32_t Height() const;

  // Quality for the next encoding; default 90. Values above 100 act as 100.
  std::uint8_t JpegQuality() const;
  void SetJpegQuality(std::uint8_t quality);

  // Keeps a copy of source for encoding and drops any compressed data.
  void SetSourceBitmap(const Bitmap& source);
  // The same, taking source over without a copy.
  void SetSourceBitmap(Bitmap&& source);
  // Hands the source bitmap back (an empty one when there is none), so its
  // memory can serve the next picture. Compressed data already made stays and
  // is written again by WriteJpegFile; taken before the first WriteJpegFile,
  // nothing is left to encode (WriteJpegFile then writes 0 bytes).
  Bitmap TakeSourceBitmap();

  // Encodes the source now as a baseline JFIF stream and keeps the bytes,
  // writing nothing; WriteJpegFile then writes them without encoding again.
  // Nothing happens when compressed data is held already (read, or made
  // since the last SetSourceBitmap). A source of width or height 0 gives
  // empty data. Lets one thread encode and another write. Throws EJPEG,
  // EOutOfMemory, EStreamError; after a failure nothing is held and the next
  // call tries again.
  void Compress();

  // Encodes the source as Compress does, unless compressed data is held
  // already, and writes exactly those bytes to path, replacing the file there.
  // The file is written under a temporary name and renamed into place, so a
  // failure never leaves a truncated picture. Throws EFCreateError (also for
  // an existing read-only file), EWriteError, EJPEG, EOutOfMemory,
  // EStreamError. A source of width or height 0 gives a 0-byte file.
  void WriteJpegFile(const std::string& path);

  // How often this object has run the library to decode or encode a whole
  // picture; shows that cached results are reused.
  int CodecRuns() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel

#pragma once
// A JPEG picture: compressed data read from a file or made by encoding, and
// the raster it decodes to or was encoded from. One object reads and decodes,
// another encodes and writes; both can be reused for many files.

#include <cstdint>
#include <memory>
#include <string>

#include "resample/bitmap.h"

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
  // (Floyd-Steinberg dithered) for grayscale. Decodes once; later calls copy
  // the cached raster, so changing target never changes the cache. Data that
  // ends early decodes as if the picture ended there. Throws EJPEG (42: no
  // data; two-component and other unconvertible files), EOutOfMemory,
  // EOutOfResources (more than Bitmap::kMaxPixels pixels).
  void DecodeToBitmap(Bitmap& target);

  // Size of the picture held: from the headers ReadJpegFile checked, or of
  // the source bitmap; 0 x 0 when there is none.
  std::int32_t Width() const;
  std::int32_t Height() const;

  // Quality for the next encoding; default 90. Values above 100 act as 100.
  std::uint8_t JpegQuality() const;
  void SetJpegQuality(std::uint8_t quality);

  // Keeps a copy of source for encoding and drops any compressed data.
  void SetSourceBitmap(const Bitmap& source);

  // Encodes the source (once, unless a new one was set) as a baseline JFIF
  // stream and writes exactly those bytes to path, replacing the file there.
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

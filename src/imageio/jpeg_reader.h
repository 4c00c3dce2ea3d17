#pragma once
// Reading JPEG files: a file's compressed data, checked and held, and the
// raster it decodes to. A reader serves file after file and keeps its
// buffers from one to the next.
//
// States (State()):
//   rsEmpty          nothing held: new, or after a failed read.
//   rsData           a file's compressed data (an empty file counts too).
//   rsDataAndRaster  the data and the raster DecodeToBitmap decoded and keeps.
// ReadJpegFile goes to rsData from every state, or to rsEmpty when it fails.
// DecodeToBitmap goes from rsData to rsDataAndRaster. DecodeInto leaves the
// state as it is. Changing a decode setting drops a kept raster
// (rsDataAndRaster to rsData), since it was decoded with the old one.
//
// Threads: a reader is used by one thread at a time. Different readers and
// writers share nothing that changes (each operation has its own library
// context, and the library keeps its CPU-feature flags per thread), so they
// can work on different threads at once.

#include <cstdint>
#include <memory>
#include <string>

#include "core/bitmap.h"

namespace quorvel {

enum class TJPEGReaderState { rsEmpty, rsData, rsDataAndRaster };

class TJPEGReader {
 public:
  TJPEGReader();
  ~TJPEGReader();
  TJPEGReader(const TJPEGReader&) = delete;
  TJPEGReader& operator=(const TJPEGReader&) = delete;

  TJPEGReaderState State() const;

  // Reads the whole file and checks its JPEG headers; decodes nothing. An
  // empty file reads without error (decoding then fails with code 42).
  // Nothing is kept when it fails. Throws EFOpenError, EReadError, EJPEG
  // (53: not a JPEG stream; the library's code for other damage before the
  // first scan), EStreamError.
  void ReadJpegFile(const std::string& path);

  // Makes target hold the decoded picture: 24-bit blue-green-red for colour
  // (RGB, YCbCr, CMYK and YCCK files), 8-bit with a 236-level gray palette
  // (Floyd-Steinberg dithered) for grayscale; rows bottom-up. Data that ends
  // early decodes as if the picture ended there. The picture is decoded once
  // and kept: later calls copy the kept raster into target, so changing
  // target never changes it. Target's memory is reused where the picture
  // fits. Without data (rsEmpty) it fails as an empty file does. Throws
  // EJPEG (42: no data; two-component and other unconvertible files),
  // EOutOfMemory, EOutOfResources (more than Bitmap::kMaxPixels pixels); a
  // failure leaves target as it was.
  void DecodeToBitmap(Bitmap& target);

  // Decodes as DecodeToBitmap does, straight into target's memory, and keeps
  // no copy: a picture decoded once costs no copy and no second raster. A
  // kept raster is handed out instead when there is one. Throws what
  // DecodeToBitmap throws; a failure leaves target empty (0 x 0, its memory
  // kept).
  void DecodeInto(Bitmap& target);

  // Decodes at 1/denominator of the full size (1, 2, 4 or 8) with the
  // library's scaling in the DCT: much faster for 2 and more, and not the
  // pixels a full decode and a resize would give. Default 1, the full size.
  // Each side becomes ScaledSide(side, denominator). Other denominators
  // throw EInvalidGraphicOperation.
  void SetDecodeScale(int denominator);
  int DecodeScale() const;
  // A side of the full picture at 1/denominator: rounded up, as the library
  // does (a side of 1 stays 1).
  static std::int32_t ScaledSide(std::int32_t side, int denominator);

  // On: decoding takes the library's cheaper ways, the integer DCT instead
  // of the floating-point one and no block smoothing. A little faster, and
  // not the pixels of the default decode (a mean difference of about 0.05
  // levels once resampled): meant for pictures that are resampled
  // afterwards. Default off.
  void SetFastDecoding(bool fast);
  bool FastDecoding() const;

  // Size of the picture held, from the headers ReadJpegFile checked: the
  // full size, whatever the decode scale; 0 x 0 when there is none.
  std::int32_t Width() const;
  std::int32_t Height() const;

  // How often this reader has run the library to decode a whole picture;
  // shows that a kept raster is reused.
  int CodecRuns() const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace quorvel

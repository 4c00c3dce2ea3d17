#pragma once
// Writing JPEG files: a source raster, encoded as a baseline JFIF stream
// (4:2:0, the standard tables scaled by the quality, float DCT), and the
// file that holds exactly those bytes. A writer serves picture after
// picture and keeps its buffers from one to the next.
//
// States (State()):
//   wsEmpty          nothing held: new.
//   wsSource         a source raster, not encoded yet.
//   wsSourceAndData  the source and its compressed data.
//   wsData           compressed data whose source was handed back
//                    (TakeSourceBitmap), or made from nothing (an empty
//                    source, or none, gives empty data).
// SetSourceBitmap goes to wsSource from every state. Compress (and
// WriteJpegFile, which compresses first) goes from wsSource to
// wsSourceAndData and from wsEmpty to wsData; with compressed data held it
// does nothing, so the same bytes are written again. TakeSourceBitmap goes
// from wsSourceAndData to wsData and from wsSource to wsEmpty.
//
// Threads: as for TJPEGReader (jpeg_reader.h).

#include <cstdint>
#include <memory>
#include <string>

#include "core/bitmap.h"

namespace quorvel {

enum class TJPEGWriterState { wsEmpty, wsSource, wsSourceAndData, wsData };

class TJPEGWriter {
 public:
  TJPEGWriter();
  ~TJPEGWriter();
  TJPEGWriter(const TJPEGWriter&) = delete;
  TJPEGWriter& operator=(const TJPEGWriter&) = delete;

  TJPEGWriterState State() const;

  // Quality for the next encoding; default 90. Values above 100 act as 100.
  // Compressed data already made keeps the quality it was made with.
  std::uint8_t JpegQuality() const;
  void SetJpegQuality(std::uint8_t quality);

  // Keeps a copy of source for encoding and drops any compressed data.
  void SetSourceBitmap(const Bitmap& source);
  // The same, taking source over without a copy.
  void SetSourceBitmap(Bitmap&& source);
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
  // failure the source is still held and the next call tries again.
  void Compress();

  // Compresses as Compress does, then writes exactly the compressed bytes to
  // path, replacing the file there. The file is written under a temporary
  // name and renamed into place, so a failure never leaves a truncated
  // picture. Throws what Compress throws, EFCreateError (also for an
  // existing read-only file), EWriteError. Empty data gives a 0-byte file.
  void WriteJpegFile(const std::string& path);

  // How often this writer has run the library to encode a whole picture;
  // shows that compressed data is reused.
  int CodecRuns() const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace quorvel

#pragma once
// Resizing a 24-bit picture with the Mitchell filter while its rows arrive,
// so that a decoder and an encoder working in scanlines never hold the
// whole picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bitmap.h"
#include "resample/resample_scratch.h"

namespace quorvel {

class RowCode;
class RowStream;
struct TPreparedTable;

// The Mitchell resize of a picture of srcWidth x srcHeight 24-bit pixels
// (rows of blue, green, red bytes, no padding) to dstWidth x dstHeight,
// taking source rows top to bottom and giving target rows top to bottom as
// soon as the source rows under them are in. The target rows are byte for
// byte those of MitchellPass24, so of ResizeBitmapInPlace with rmMitchell,
// for every pair of sizes.
//
// It holds a ring of intermediate rows of the target's width, as many as
// the filter's window over the source rows and two more: about
// 4 x srcHeight / dstHeight when shrinking (8 at 50 %, 32 at 12.5 %), 5
// when enlarging, and the whole source height only for a target a few rows
// high, whose every row reads every source row. Besides, the weight tables
// and two source rows; nothing else grows with the source.
//
// Driving it: push source rows while SourceRowsWanted() is above 0, else
// pull a target row (one is always ready then), until Done():
//
//   TMitchellStream stream(srcWidth, srcHeight, dstWidth, dstHeight, scratch);
//   while (!stream.Done()) {
//     if (stream.SourceRowsWanted() > 0) {
//       stream.PushSourceRow(decoder.NextRow());
//     } else {
//       stream.PullTargetRow(row);
//       encoder.WriteRow(row);
//     }
//   }
//
// Rows may also be pulled as soon as TargetRowReady(); pushing up to
// SourceRowsWanted() rows ahead first lets the horizontal step take two
// rows at a time, which is faster. A decoder that gives bands may push a
// band's rows one after the other as long as SourceRowsWanted() lasts.
//
// One stream uses its scratch alone until it is destroyed. Not for use
// from several threads at once.
class TMitchellStream {
 public:
  // Throws EInvalidGraphicOperation for a side below 1, EOutOfMemory when
  // memory runs out.
  TMitchellStream(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth, std::int32_t dstHeight,
                  TResampleScratch& scratch);
  ~TMitchellStream();
  TMitchellStream(const TMitchellStream&) = delete;
  TMitchellStream& operator=(const TMitchellStream&) = delete;

  std::int32_t SourceRowsPushed() const;
  std::int32_t TargetRowsPulled() const;
  // Source rows 0..SourceRowsNeeded()-1 must have been pushed before the
  // next target row can be pulled: the source row that row waits for, plus
  // one.
  std::int32_t SourceRowsNeeded() const;
  // How many more source rows may be pushed before the next target row is
  // pulled. 0 when a target row must be pulled first (one is then ready),
  // and once Done(). The last target row reads the last source row, so by
  // then every source row is in.
  std::int32_t SourceRowsWanted() const;
  bool TargetRowReady() const;
  // Every target row has been pulled.
  bool Done() const;

  // Takes the next source row: srcWidth x 3 bytes, blue, green, red. Throws
  // std::logic_error when all srcHeight rows are in, or when a target row
  // must be pulled first (SourceRowsWanted() is 0 and not Done()).
  void PushSourceRow(const std::uint8_t* row);
  // Writes the next target row, dstWidth x 3 bytes, to row. Throws
  // std::logic_error when it is not ready (see TargetRowReady).
  void PullTargetRow(std::uint8_t* row);

 private:
  std::int32_t srcHeight_;
  std::shared_ptr<const TPreparedTable> vertical_;
  std::unique_ptr<RowCode> code_;
  std::unique_ptr<RowStream> stream_;
};

}  // namespace quorvel

/*
 * Checks and sets up a row-by-row resize, then leaves the work to a RowStream. The constructor
 * gets one prepared table per direction, builds the row code from both and gives that code and the
 * vertical table to the stream. Later calls forward to the stream, except that a push first
 * compares the rows already in with the source height.
 */
#include "resample/mitchell_stream.h"

#include <new>
#include <stdexcept>
#include <string>

#include "core/errors.h"
#include "resample/prepared_table.h"
#include "resample/row_code.h"
#include "resample/row_stream.h"

namespace quorvel {

// The try block spans the whole constructor, so std::bad_alloc from any step leaves as
// EOutOfMemory.
TMitchellStream::TMitchellStream(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth,
                                 std::int32_t dstHeight, TResampleScratch& scratch) try
    : srcHeight_(srcHeight) {
  if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) {
    throw EInvalidGraphicOperation("Cannot stream a " + std::to_string(srcWidth) + " x " + std::to_string(srcHeight) +
                                   " picture to " + std::to_string(dstWidth) + " x " + std::to_string(dstHeight) +
                                   ": sides must be at least 1");
  }
  vertical_ = GetPreparedTable(srcHeight, dstHeight);
  code_ = MakeRowCode(GetPreparedTable(srcWidth, dstWidth), vertical_, TChannelMax{});
  stream_ = std::make_unique<RowStream>(*code_, *vertical_, 0, dstHeight, scratch.Internal().Part(0));
} catch (const std::bad_alloc&) {
  throw EOutOfMemory();
}

// Defined here, where RowCode and RowStream are complete types. Members are destroyed in reverse
// order of declaration, so the stream goes before the code and table it was built from.
TMitchellStream::~TMitchellStream() = default;

std::int32_t TMitchellStream::SourceRowsPushed() const { return stream_->NextSourceRow(); }
std::int32_t TMitchellStream::TargetRowsPulled() const { return stream_->NextTargetRow(); }
std::int32_t TMitchellStream::SourceRowsNeeded() const { return stream_->SourceRowsNeeded(); }
std::int32_t TMitchellStream::SourceRowsWanted() const { return stream_->SourceRowsWanted(); }
bool TMitchellStream::TargetRowReady() const { return stream_->TargetRowReady(); }
bool TMitchellStream::Done() const { return stream_->Done(); }

void TMitchellStream::PushSourceRow(const std::uint8_t* row) {
  if (stream_->NextSourceRow() >= srcHeight_) {
    throw std::logic_error("Mitchell stream: all " + std::to_string(srcHeight_) + " source rows are in");
  }
  stream_->Push(row, nullptr);
}

void TMitchellStream::PullTargetRow(std::uint8_t* row) { stream_->Pull(row); }

}  // namespace quorvel

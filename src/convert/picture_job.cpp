#include "convert/picture_job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <utility>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/platform/file_system.h"
#include "imageio/row_band.h"
#include "resample/mitchell_stream.h"
#include "resample/orientation.h"
#include "resample/resample.h"

namespace quorvel {

namespace {

// The reader of format in slot, made when the slot meets its first file.
TPictureReader& ReaderFor(TPictureSlot& slot, const TPictureFormat& format) {
  const std::span<const TPictureFormat> formats = PictureFormats();
  slot.readers.resize(formats.size());
  std::unique_ptr<TPictureReader>& reader = slot.readers[static_cast<std::size_t>(&format - formats.data())];
  if (!reader) reader = format.makeReader();
  return *reader;
}

}  // namespace

void LoadPicture(TPictureSlot& slot, const std::string& path) noexcept {
  slot.error = nullptr;
  slot.format = nullptr;
  slot.reader = nullptr;
  slot.modified.reset();
  slot.sourceBytes = 0;
  try {
    const TPictureFormat* named = PictureFormatOf(path);
    if (named == nullptr || !IsRead(*named)) {
      slot.state = TPictureState::psUnreadable;
      slot.skipReason = kNoFormatReason;
      return;
    }
    const TPictureFormat* format = PictureFormatOfContent(ReadFileStart(path, kSignatureBytes));
    if (format == nullptr) format = named;
    TPictureReader& reader = ReaderFor(slot, *format);
    reader.Open(path);
    slot.format = format;
    slot.reader = &reader;
    slot.modified = ModificationTimeOf(path);
    slot.sourceBytes = FileSizeOf(path).value_or(0);
    slot.state = TPictureState::psLoaded;
  } catch (const std::exception& error) {
    slot.state = TPictureState::psUnreadable;
    try {
      slot.skipReason = error.what();
    } catch (...) {
    }
  } catch (...) {
    slot.state = TPictureState::psUnreadable;
  }
}

void ReleaseFiles(TPictureSlot& slot) noexcept {
  slot.readers.clear();
  slot.reader = nullptr;
  slot.format = nullptr;
  slot.state = TPictureState::psEmpty;
}

namespace {

// The turn the run makes on the loaded picture's pixels.
TOrientation TurnToMake(const TPictureSlot& slot, bool rotate) {
  return rotate ? slot.reader->Header().pendingTurn : TOrientation{};
}

}  // namespace

TTargetSize UprightSizeOf(const TPictureSlot& slot, bool rotate) {
  const TPictureHeader& header = slot.reader->Header();
  if (TurnToMake(slot, rotate).SwapsSides()) return {header.height, header.width};
  return {header.width, header.height};
}

void ResizeInto(Bitmap& source, Bitmap& target, TTargetSize size, int threadCount,
                TResampleScratch* scratch) {
  const TPixelFormat format = source.PixelFormat();
  // Decoded pictures are 24-bit colour or 8-bit gray with a palette; the
  // engine resamples the gray ones as a 24-bit copy and gives 24 bits back,
  // which converting the source itself matches. Anything else, and the
  // sides the engine refuses, take the engine's own way on a copy, so that
  // the source stays as it is for making the picture again.
  if ((format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit) || size.width < 0 ||
      size.height < 0) {
    target = source;
    ResizeBitmapInPlace(target, nullptr, size.width, size.height, TResampleMode::rmMitchell,
                        threadCount, scratch);
    return;
  }
  // The pass sets every pixel.
  target.ResetForOverwrite(size.width, size.height, TPixelFormat::pf24bit);
  ResampleInto(source, target, nullptr, nullptr, TResampleMode::rmMitchell, threadCount, scratch);
}

namespace {

// Encodes picture with the colour profile and the metadata into writer's
// compressed data, at the quality the writer holds, writing nothing. The
// writer takes the picture over for the encoding and hands it back, so
// picture keeps its memory.
void EncodePicture(TJPEGWriter& writer, Bitmap& picture, const std::vector<std::uint8_t>& colourProfile,
                   TMetadataBlocks metadata) {
  writer.SetSourceBitmap(std::move(picture), colourProfile, std::move(metadata));
  try {
    writer.Compress();
  } catch (...) {
    picture = writer.TakeSourceBitmap();
    throw;
  }
  picture = writer.TakeSourceBitmap();
}

// Encodes picture with the metadata into slot.writer at the quality it
// holds, or, with a limit (bytes, 0: none), at the highest quality up to
// that one whose data fits, markers included: after that quality itself, a
// bisection over 1 to it - 1, which takes at most 7 more encodings for 99
// qualities. Each encoding that fits is swapped into slot.writer, so that
// it holds the best one found. A picture that fits at no quality ends with
// quality 1's data and overSizeLimit.
void EncodeWithinLimit(TPictureSlot& slot, TWorkBuffers& buffers, Bitmap& picture, TMetadataBlocks metadata,
                       std::uint64_t limit) {
  if (limit == 0) return EncodePicture(slot.writer, picture, slot.reader->Header().iccProfile, std::move(metadata));
  const int quality = slot.writer.JpegQuality();
  EncodePicture(slot.writer, picture, slot.reader->Header().iccProfile, metadata);
  if (slot.writer.CompressedSize() <= limit) return;
  // Qualities above high are over the limit; low - 1 fits, unless low is 1.
  int low = 1;
  int high = quality - 1;
  bool fits = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    buffers.trialWriter.SetJpegQuality(static_cast<std::uint8_t>(middle));
    EncodePicture(buffers.trialWriter, picture, slot.reader->Header().iccProfile, metadata);
    if (buffers.trialWriter.CompressedSize() <= limit) {
      slot.writer.Swap(buffers.trialWriter);
      fits = true;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (fits) return;
  // Every trial was over, so the last one was quality 1 (unless the quality
  // itself was 0 or 1, which the writer holds: the library takes 0 as 1).
  if (quality > 1) slot.writer.Swap(buffers.trialWriter);
  slot.overSizeLimit = true;
}

void Fail(TPictureSlot& slot, TPictureState state, std::exception_ptr error) noexcept {
  slot.state = state;
  slot.error = std::move(error);
}

// A picture made: what its reader says of the file's damage is noted, or
// fails it when the run fails damaged files.
void JudgeDamage(TPictureSlot& slot, bool failOnDamage) noexcept {
  if (slot.state != TPictureState::psEncoded) return;
  try {
    slot.damage = slot.reader->Damage();
    if (failOnDamage && !slot.damage.empty()) {
      Fail(slot, TPictureState::psDecodeFailed, std::make_exception_ptr(EInvalidGraphic("damaged: " + slot.damage)));
    }
  } catch (...) {
    Fail(slot, TPictureState::psFailed, std::current_exception());
  }
}

// Hands the reader's rows over band by band. A decoding error is kept, and
// ends the rows.
class TDecodedRows {
 public:
  TDecodedRows(TPictureReader& reader, TWorkBuffers& buffers) : reader_(reader), buffers_(buffers) {}

  // Starts the decode; throws its errors.
  TRowsSize Start(const TDecodeRequest& request) {
    size_ = reader_.StartRows(request);
    rowsLeft_ = size_.height;
    rowBytes_ = static_cast<std::size_t>(size_.width) * 3;
    buffers_.sourceRows.resize(rowBytes_ * kBandRows);
    return size_;
  }

  // Decodes up to count (at most a band) rows and gives them; none once
  // the picture has ended or failed.
  std::span<std::uint8_t* const> Next(std::int32_t count) {
    if (!Decoding()) return {};
    count = std::min(count, rowsLeft_);
    for (std::int32_t i = 0; i < count; ++i) rows_[i] = buffers_.sourceRows.data() + rowBytes_ * i;
    std::int32_t got = 0;
    try {
      // Every row comes, or the decode throws.
      got = reader_.ReadRows(std::span(rows_, static_cast<std::size_t>(count)));
    } catch (...) {
      error_ = std::current_exception();
      return {};
    }
    rowsLeft_ -= got;
    return std::span(rows_, static_cast<std::size_t>(got));
  }

  bool Decoding() const { return !error_ && rowsLeft_ > 0; }
  const std::exception_ptr& Error() const { return error_; }

 private:
  TPictureReader& reader_;
  TWorkBuffers& buffers_;
  TRowsSize size_;
  std::int32_t rowsLeft_ = 0;
  std::size_t rowBytes_ = 0;
  std::uint8_t* rows_[kBandRows] = {};
  std::exception_ptr error_;
};

// Finished target rows, top to bottom: collected into bands for the
// encoder, or, when the picture may have to be encoded again, kept in a
// raster of the target (the one picture held whole, a small one).
class TTargetRows {
 public:
  // Starts the encoding at the writer's quality, or the raster when keep.
  TTargetRows(TPictureSlot& slot, TWorkBuffers& buffers, TTargetSize size, const TMetadataBlocks& metadata,
              bool keep)
      : writer_(slot.writer), buffers_(buffers), rowBytes_(static_cast<std::size_t>(size.width) * 3), keep_(keep) {
    if (keep_) {
      buffers_.resized.ResetForOverwrite(size.width, size.height, TPixelFormat::pf24bit);
    } else {
      buffers_.targetRows.resize(rowBytes_ * kBandRows);
      writer_.StartRows(size.width, size.height, slot.reader->Header().iccProfile, metadata);
    }
  }
  std::size_t RowBytes() const { return rowBytes_; }
  // Where the next row goes.
  std::uint8_t* Row() {
    if (keep_) return buffers_.resized.ScanLine(count_);
    return buffers_.targetRows.data() + rowBytes_ * static_cast<std::size_t>(count_);
  }
  // The row at Row() is complete; a full band goes to the encoder.
  void Add() {
    if (keep_) {
      ++count_;
      return;
    }
    rows_[count_] = Row();
    if (++count_ == kBandRows) Flush();
  }
  // Hands the rows of a band begun to the encoder.
  void Flush() {
    if (keep_ || count_ == 0) return;
    writer_.WriteRows(std::span(rows_, static_cast<std::size_t>(count_)));
    count_ = 0;
  }

 private:
  TJPEGWriter& writer_;
  TWorkBuffers& buffers_;
  const std::size_t rowBytes_;
  const bool keep_;
  const std::uint8_t* rows_[kBandRows] = {};
  std::int32_t count_ = 0;  // rows in the band, or in the raster when kept
};

// Streams a loaded picture that needs no turn from its reader to the
// encoder, through the Mitchell resize to target when given; with a
// file-size limit the rows go into a raster of the target instead, which
// EncodeWithinLimit encodes as often as it needs. Its failures count as the
// whole raster's would: a decoding error wins, even when the encoding
// failed before the decoder got to it, so after an encoding error the rest
// is decoded to find out.
void StreamPicture(TPictureSlot& slot, TWorkBuffers& buffers, const TDecodeRequest& request,
                   const std::optional<TTargetSize>& target, TMetadataBlocks metadata, std::uint64_t limit) {
  TDecodedRows decoder(*slot.reader, buffers);
  TRowsSize layout;
  try {
    layout = decoder.Start(request);
  } catch (...) {
    return Fail(slot, TPictureState::psDecodeFailed, std::current_exception());
  }
  std::exception_ptr encodingError;
  try {
    const TTargetSize size = target.value_or(TTargetSize{layout.width, layout.height});
    // The size limits of a raster apply to the one picture that would be
    // held whole, the target.
    Bitmap::CheckSize(size.width, size.height);
    TTargetRows finished(slot, buffers, size, metadata, limit > 0);
    if (!target) {
      // The decoder's rows are the target's.
      while (decoder.Decoding()) {
        for (const std::uint8_t* row : decoder.Next(kBandRows)) {
          std::memcpy(finished.Row(), row, finished.RowBytes());
          finished.Add();
        }
      }
    } else {
      TMitchellStream stream(layout.width, layout.height, size.width, size.height, buffers.resample);
      while (!stream.Done() && !decoder.Error()) {
        if (const std::int32_t wanted = stream.SourceRowsWanted(); wanted > 0) {
          for (const std::uint8_t* row : decoder.Next(std::min(wanted, kBandRows))) {
            stream.PushSourceRow(row);
          }
        } else {
          stream.PullTargetRow(finished.Row());
          finished.Add();
        }
      }
    }
    if (!decoder.Error()) finished.Flush();
  } catch (...) {
    encodingError = std::current_exception();
  }
  // Rows the resize did not need are decoded too: a picture whose last rows
  // cannot be decoded fails as the whole raster does.
  while (decoder.Decoding()) decoder.Next(kBandRows);
  if (decoder.Error()) return Fail(slot, TPictureState::psDecodeFailed, decoder.Error());
  if (encodingError) return Fail(slot, TPictureState::psFailed, encodingError);
  if (limit > 0) {
    try {
      EncodeWithinLimit(slot, buffers, buffers.resized, std::move(metadata), limit);
    } catch (...) {
      return Fail(slot, TPictureState::psFailed, std::current_exception());
    }
  }
  slot.state = TPictureState::psEncoded;
}

// What the output of the slot's source carries, once the run has turned
// its pixels by turn and given them outputSize; notes in the slot what was
// left out.
TMetadataBlocks OutputMetadata(TPictureSlot& slot, TMetadataPolicy policy, TTargetSize outputSize, TOrientation turn) {
  const TPictureHeader& header = slot.reader->Header();
  // The metadata describe the stored picture, before the reader's own turn.
  TTargetSize stored{header.width, header.height};
  if (header.appliedTurn.SwapsSides()) std::swap(stored.width, stored.height);
  const TPictureGeometry geometry{
      .sourceWidth = stored.width,
      .sourceHeight = stored.height,
      .width = outputSize.width,
      .height = outputSize.height,
      .turnedBy = header.appliedTurn.Then(turn),
      // What the run does not turn, a viewer still must.
      .orientation = turn.IsUpright() ? header.pendingTurn : TOrientation{},
  };
  TMetadataResult result = ApplyMetadataPolicy(policy, header.metadata, geometry);
  slot.metadataWarning = std::move(result.warning);
  return std::move(result.blocks);
}

}  // namespace

void MakePicture(TPictureSlot& slot, TWorkBuffers& buffers, const TConversionRequest& run,
                 const std::function<int()>& threadCount) noexcept {
  slot.error = nullptr;
  slot.overSizeLimit = false;
  slot.damage.clear();
  // The window's slider gives 0 to 100; anything else from another host is
  // held in that range rather than wrapped into the writer's byte.
  slot.writer.SetJpegQuality(static_cast<std::uint8_t>(std::clamp(run.Quality, 0, 100)));
  slot.writer.SetCoding(run.JpegCoding);
  buffers.trialWriter.SetCoding(run.JpegCoding);
  const TOrientation turn = TurnToMake(slot, run.Rotate);
  const TTargetSize upright = UprightSizeOf(slot, run.Rotate);
  std::optional<TTargetSize> target;
  std::exception_ptr rulesError;
  try {
    target = ComputeTargetSize(upright.width, upright.height, run);
  } catch (...) {
    rulesError = std::current_exception();
  }
  // Fast decoding needs the target first; without it the decoding comes
  // first, and its error is the one that counts.
  if (rulesError && run.FastDecode) return Fail(slot, TPictureState::psFailed, rulesError);
  const bool resize = !rulesError && target && *target != upright;
  slot.sourceSize = upright;
  slot.outputSize = resize ? *target : upright;
  slot.metadataWarning.clear();
  TMetadataBlocks metadata;
  if (!rulesError) {
    try {
      metadata = OutputMetadata(slot, run.Metadata, resize ? *target : upright, turn);
    } catch (...) {
      // Only memory runs out here; it counts as the rules' failure would.
      rulesError = std::current_exception();
    }
  }

  TDecodeRequest request;
  request.background = run.Background;
  if (resize && run.FastDecode) {
    // The reader knows the stored sides; the target is the upright picture's.
    request.fast = true;
    const bool swapped = turn.SwapsSides();
    request.targetWidth = swapped ? target->height : target->width;
    request.targetHeight = swapped ? target->width : target->height;
  }
  TPictureReader& reader = *slot.reader;
  if (reader.GivesRows() && turn.IsUpright() && !rulesError) {
    StreamPicture(slot, buffers, request, resize ? target : std::nullopt, std::move(metadata), run.MaxFileBytes);
    return JudgeDamage(slot, run.FailOnDamage);
  }

  Bitmap* picture = nullptr;
  try {
    picture = &reader.ReadPicture(request, buffers.decoded);
  } catch (...) {
    return Fail(slot, TPictureState::psDecodeFailed, std::current_exception());
  }
  if (rulesError) return Fail(slot, TPictureState::psFailed, rulesError);
  try {
    if (!turn.IsUpright()) {
      TurnUprightInto(*picture, turn, buffers.upright);
      picture = &buffers.upright;
    }
    if (resize) {
      ResizeInto(*picture, buffers.resized, *target, threadCount(), &buffers.resample);
      picture = &buffers.resized;
    }
    EncodeWithinLimit(slot, buffers, *picture, std::move(metadata), run.MaxFileBytes);
    slot.state = TPictureState::psEncoded;
  } catch (...) {
    Fail(slot, TPictureState::psFailed, std::current_exception());
  }
  JudgeDamage(slot, run.FailOnDamage);
}

}  // namespace quorvel

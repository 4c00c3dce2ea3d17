#pragma once
// The work on one picture of a conversion run, apart from the host: loading
// it, then decoding, turning upright, shrinking and encoding it. Workers do
// this ahead of a file's turn (without workers, the file's turn does it).
// Nothing here is shared: each thread has its own objects.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_formats.h"
#include "convert/size_rules.h"
#include "core/bitmap.h"
#include "core/file_time.h"
#include "imageio/jpeg_writer.h"
#include "imageio/metadata_policy.h"
#include "imageio/picture_reader.h"
#include "resample/resample_scratch.h"

namespace quorvel {

// How far a file got on its way to its compressed picture.
enum class TPictureState : std::uint8_t {
  psEmpty,         // nothing loaded yet
  psUnreadable,    // it could not be loaded: skipped, with a reason
  psLoaded,        // loaded, not yet made
  psDecodeFailed,  // its picture could not be decoded: error
  psFailed,        // the size rules, the resize or the encoding failed: error
  psEncoded,       // the writer holds the compressed picture
};

// Why a file whose name no picture format has is skipped; the run's walk
// lists no such file.
inline constexpr const char* kNoFormatReason = "no picture format has this name's extension";

// One file on its way to its compressed picture: what was loaded of it and
// what became of it. Made once per place in the run's pipeline and reused
// for file after file, so its memory serves the next picture.
struct TPictureSlot {
  TPictureState state = TPictureState::psEmpty;
  std::string skipReason;            // psUnreadable: why
  std::exception_ptr error;          // psDecodeFailed, psFailed: what

  // From psLoaded on: the format the file is read as (that of its first
  // bytes, or of its name when no reader knows them) and the file, open in
  // that format's reader, its header read.
  const TPictureFormat* format = nullptr;
  TPictureReader* reader = nullptr;
  std::optional<TFileTime> modified;  // when the source was last modified, if known
  std::uint64_t sourceBytes = 0;      // the source file's size, if known
  // From psEncoded on: the picture's sides as people see it, and the output's.
  TTargetSize sourceSize;
  TTargetSize outputSize;
  TJPEGWriter writer;  // the picture's compressed bytes
  // psEncoded with a file-size limit: even quality 1 is over it, and the
  // writer holds that encoding.
  bool overSizeLimit = false;
  // From psEncoded on: why the output lacks the source's metadata, or empty.
  std::string metadataWarning;
  // From psEncoded on: the damage its reader decoded past in the file (the
  // first), or empty.
  std::string damage;
  // A reader per format, made for the first file of that format and kept,
  // so that its buffers serve the next; indexed as PictureFormats().
  std::vector<std::unique_ptr<TPictureReader>> readers;
};

// The memory one thread works in, kept from picture to picture so that it
// serves the next one.
struct TWorkBuffers {
  // Whole rasters, for the pictures held whole.
  Bitmap decoded;  // a picture as its reader decoded it
  Bitmap upright;  // a picture turned upright
  Bitmap resized;
  // Rows, for pictures that stream from the reader to the encoder.
  std::vector<std::uint8_t> sourceRows;  // a band of rows as the reader gave them
  std::vector<std::uint8_t> targetRows;  // a band of finished rows for the encoder
  TResampleScratch resample;
  // With a file-size limit: the encodings tried beside the best one so far.
  TJPEGWriter trialWriter;
};

// Opens the file in the reader of its format: the format its first bytes
// show (PictureFormatOfContent), or else the one its name has
// (PictureFormatOf), whose reader then says what is wrong. The reader reads
// the header (size, colour profile, metadata, orientation); a bitmap file is
// read whole. Notes the file's modification time. Sets the state:
// psLoaded, or psUnreadable with the error's text, or kNoFormatReason for a
// name no format read has. Never throws: any failure to load, out of memory
// included, only skips the file.
void LoadPicture(TPictureSlot& slot, const std::string& path) noexcept;

// Lets go of every file the slot's readers hold open (a reader keeps its
// file until its next Open, and Windows lets no one replace or remove a
// file open for reading): the readers go, their buffers with them, and the
// slot is empty. What the slot's writer holds stays.
void ReleaseFiles(TPictureSlot& slot) noexcept;

// Width and height of the loaded picture as people see it: the sides its
// reader gives, swapped when rotate is on and the header's pending turn
// lays the picture on its side.
TTargetSize UprightSizeOf(const TPictureSlot& slot, bool rotate);

// The pixels ResizeBitmapInPlace(source, nullptr, size, rmMitchell) gives,
// made in target's memory, working in scratch when given. Source may be
// converted to 24 bits on the way. Throws what the resize throws.
void ResizeInto(Bitmap& source, Bitmap& target, TTargetSize size, int threadCount,
                TResampleScratch* scratch = nullptr);

// Makes the loaded picture as the run's request asks: decodes it (the
// cheaper way when it is resized and run.FastDecode asks for it), turns it
// upright when run.Rotate and its header's pending turn say so, brings it to the size
// ComputeTargetSize gives for its upright sides, and encodes it at
// run.Quality, coded as run.JpegCoding, with its colour profile and the
// metadata run.Metadata keeps
// of the source's (see ApplyMetadataPolicy) into
// slot.writer. A picture whose reader gives rows and that needs no turn
// streams: its rows go from the reader through the resize to the encoder,
// and no raster of the picture exists, so its size is limited by the
// target's (Bitmap::kMaxPixels), not its own; it gives the bytes the whole
// raster would give. Others are held whole, within Bitmap::kMaxPixels.
// With run.MaxFileBytes, the picture is encoded at the highest quality
// up to run.Quality whose file, colour profile and metadata included,
// fits (a bisection over the quality on the resized picture, which is
// kept, rows that streamed included, and encoded again: at most 8
// encodings, no second resize); one that does not fit even at quality 1 is
// encoded at quality 1 and marked overSizeLimit. A picture decoded past
// damage in its file notes the damage, or with run.FailOnDamage fails as
// one that cannot be decoded (psDecodeFailed, "damaged: " and the reason).
// threadCount is asked just before a whole-raster resize. Leaves the state psEncoded, or
// psDecodeFailed / psFailed with the error; never throws. slot must be
// psLoaded or made before (it can be made again).
void MakePicture(TPictureSlot& slot, TWorkBuffers& buffers, const TConversionRequest& run,
                 const std::function<int()>& threadCount) noexcept;

}  // namespace quorvel

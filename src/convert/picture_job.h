#pragma once
// The work on one picture of a conversion run, apart from the host: loading
// it, then decoding, turning upright, shrinking and encoding it. Workers do
// this ahead of a file's turn (without workers, the file's turn does it).
// Nothing here is shared: each thread has its own objects.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_formats.h"
#include "convert/size_rules.h"
#include "core/bitmap.h"
#include "core/file_time.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "imageio/metadata_policy.h"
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

// Why a bitmap file of no pixels is skipped.
inline constexpr const char* kNoPixelsReason = "no pixels";
// Why a file whose name no picture format has is skipped; the run's walk
// lists no such file.
inline constexpr const char* kNoFormatReason = "no picture format has this name's extension";

// One file on its way to its compressed picture: what was loaded of it and
// what became of it. Made once per place in the run's pipeline and reused
// for file after file, so its memory serves the next picture.
struct TPictureSlot {
  TSourceKind kind = TSourceKind::skJpeg;  // from psLoaded on: its format's reader
  TPictureState state = TPictureState::psEmpty;
  std::string skipReason;            // psUnreadable: why
  std::exception_ptr error;          // psDecodeFailed, psFailed: what

  TJPEGReader reader;  // a JPEG source: its file, headers checked, kept open
  Bitmap source;       // a bitmap file's picture as read
  // The source's colour profile (ICC), passed on unchanged; empty: none.
  std::vector<std::uint8_t> colourProfile;
  // The source's Exif orientation (1 to 8; 1 for bitmap files and files
  // without one): how its stored pixels must be turned to stand upright.
  int orientation = 1;
  TMetadataBlocks metadata;             // the source's, as read
  std::optional<TFileTime> modified;    // when the source was last modified, if known
  TJPEGWriter writer;  // the picture's compressed bytes
  // From psEncoded on: why the output lacks the source's metadata, or empty.
  std::string metadataWarning;
};

// The memory one thread works in, kept from picture to picture so that it
// serves the next one.
struct TWorkBuffers {
  // Whole rasters, for bitmap files and for JPEG sources turned upright.
  Bitmap decoded;  // a JPEG source decoded whole
  Bitmap upright;  // a picture turned upright
  Bitmap resized;
  // Rows, for JPEG sources that stream from the decoder to the encoder.
  std::vector<std::uint8_t> sourceRows;  // a band of rows as decoded
  std::vector<std::uint8_t> colourRows;  // the same band in 24 bits, for gray sources
  std::vector<std::uint8_t> targetRows;  // a band of finished rows for the encoder
  TResampleScratch resample;
};

// What the run asks of every picture beyond the settings.
struct TMakeOptions {
  bool fast = false;    // TRunOptions::fastDecode
  bool rotate = true;   // TRunOptions::rotate
  TMetadataPolicy metadata = TMetadataPolicy::mpPhoto;  // TRunOptions::metadata
};

// Reads the file with the reader of the format its name has
// (PictureFormatOf): a JPEG file's headers, colour profile, metadata and
// orientation into slot (the file kept open, its pixels not yet decoded), a
// bitmap file's picture and colour profile into slot.source; and the file's
// modification time. Sets kind and the state (psUnreadable with the error's
// text, kNoPixelsReason for a bitmap of 0 pixels or kNoFormatReason for a
// name no format has; or psLoaded). Never throws: any failure to load, out
// of memory included, only skips the file.
void LoadPicture(TPictureSlot& slot, const std::string& path) noexcept;

// Width and height of the loaded picture as people see it: the stored
// sides, swapped when rotate is on and the orientation lays the picture on
// its side.
TTargetSize UprightSizeOf(const TPictureSlot& slot, bool rotate);

// With fast decoding: the largest of 8, 4 and 2 at which the library's
// scaled decoding keeps both sides of a picture of fullSize at least twice
// target's; 1 when none does, or when target is nothing or has a side of 0
// or less.
int FastDecodeScale(TTargetSize fullSize, const std::optional<TTargetSize>& target);

// The pixels ResizeBitmapInPlace(source, nullptr, size, rmMitchell) gives,
// made in target's memory, working in scratch when given. Source may be
// converted to 24 bits on the way. Throws what the resize throws.
void ResizeInto(Bitmap& source, Bitmap& target, TTargetSize size, int threadCount,
                TResampleScratch* scratch = nullptr);

// Makes the loaded picture with settings: decodes it (with fast decoding at
// a reduced scale when it is resized), turns it upright when options.rotate
// and its orientation say so, brings it to the size ComputeTargetSize gives
// for its upright sides, and encodes it at settings.Quality with its colour
// profile and the metadata options.metadata keeps of the source's (see
// ApplyMetadataPolicy) into slot.writer. A JPEG source that needs no turn streams: its
// rows go from the decoder through the resize to the encoder, and no raster
// of the picture exists, so its size is limited by the target's
// (Bitmap::kMaxPixels), not its own; it gives the bytes the whole raster
// would give. threadCount is asked just before a whole-raster resize.
// Leaves the state psEncoded, or psDecodeFailed / psFailed with the error;
// never throws. slot must be psLoaded or made before (it can be made again).
void MakePicture(TPictureSlot& slot, TWorkBuffers& buffers, const TConversionSettings& settings,
                 const TMakeOptions& options, const std::function<int()>& threadCount) noexcept;

}  // namespace quorvel

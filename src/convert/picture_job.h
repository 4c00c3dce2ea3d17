#pragma once
// The work on one picture of a conversion run, apart from the host: loading
// it, decoding it, shrinking it and writing it. The run calls the host
// between the steps; the parallel run does all but the writing on worker
// threads. Nothing here is shared: each thread has its own objects.

#include <functional>
#include <optional>
#include <string>

#include "convert/conversion.h"
#include "convert/size_rules.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "core/bitmap.h"

namespace quorvel {

enum class TSourceKind { skNone, skBitmap, skJpeg };

// By extension, ASCII letters without case: ".bmp" is a bitmap file,
// ".jpg", ".jpeg" and ".img" are JPEG files, anything else is none.
TSourceKind SourceKindOf(const std::string& path);

// One picture on its way from its file to the writer. Made once per run (or
// per place in the parallel run's pipeline) and reused for file after file,
// so its memory serves the next picture.
struct TPictureSlot {
  TSourceKind kind = TSourceKind::skNone;
  TJPEGReader reader;  // a JPEG source's compressed data; decodes into the caller's bitmap
  Bitmap picture;      // the picture for the writer, when it was resized or decoded here
  TJPEGWriter writer;  // the picture's compressed bytes, when encoded ahead
};

// Reads the file: a JPEG file's data (not yet decoded) into slot.reader, a
// bitmap file's picture into scratch. Sets slot.kind from the path. False,
// with the error's text in reason, when it cannot be read; never throws.
bool LoadPicture(TPictureSlot& slot, Bitmap& scratch, const std::string& path,
                 std::string& reason) noexcept;

// Width and height of the loaded picture at full size (a JPEG file's
// headers, or the bitmap file read into scratch).
TTargetSize FullSizeOf(const TPictureSlot& slot, const Bitmap& scratch);

// With fast decoding: the largest of 8, 4 and 2 at which the library's
// scaled decoding keeps both sides of a picture of fullSize at least twice
// target's; 1 when none does, or when target is nothing or has a side of 0
// or less.
int FastDecodeScale(TTargetSize fullSize, const std::optional<TTargetSize>& target);

// Decodes a loaded JPEG source at 1/scale of its size into target (a bitmap
// file is already decoded: nothing happens), the library's cheaper way when
// fast (see TJPEGReader::SetFastDecoding). Throws the decoding errors.
void DecodeLoadedPicture(TPictureSlot& slot, int scale, bool fast, Bitmap& target);

// The pixels ResizeBitmapInPlace(source, nullptr, size, rmMitchell) gives,
// made in target's memory. Source may be converted to 24 bits on the way.
// Throws what the resize throws.
void ResizeInto(Bitmap& source, Bitmap& target, TTargetSize size, int threadCount);

// Brings the picture decoded into scratch to target's size (see
// ComputeTargetSize; nothing means no change) and returns the bitmap that
// holds the result: slot.picture when it was resized, else scratch.
Bitmap& ShrinkPicture(TPictureSlot& slot, Bitmap& scratch, const std::optional<TTargetSize>& target,
                      int threadCount);

// Decodes, shrinks and leaves the picture to write in slot.picture, all by
// settings, with fast decoding when fast (only for a picture that is
// resized: one written as it is decodes the default way); threadCount is
// asked just before the resize. Throws the errors of decoding and resizing,
// and EZeroDivide from the size rules, in the order the sequential run meets
// them: without fast decoding the decoding comes first, with it the size
// rules. decoded tells, also after a throw, whether the decoding succeeded.
void MakePicture(TPictureSlot& slot, Bitmap& scratch, const TConversionSettings& settings, bool fast,
                 const std::function<int()>& threadCount, bool* decoded = nullptr);

// Encodes picture at quality (held in 0..100) into writer's compressed
// data, writing nothing. The writer takes the picture over for the encoding
// and hands it back, so picture keeps its memory. Throws the errors of
// encoding.
void EncodePicture(TJPEGWriter& writer, Bitmap& picture, int quality);

// EncodePicture, then writes the bytes to outputPath. Throws the errors of
// encoding and writing.
void WritePicture(TJPEGWriter& writer, Bitmap& picture, int quality, const std::string& outputPath);

}  // namespace quorvel

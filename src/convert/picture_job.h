#pragma once
// The work on one picture of a conversion run, apart from the host: loading
// it, decoding it, and shrinking and writing it. The run calls the host
// between the steps.

#include <string>

#include "convert/conversion.h"
#include "imageio/jpeg_image.h"
#include "resample/bitmap.h"

namespace quorvel {

enum class TSourceKind { skNone, skBitmap, skJpeg };

// By extension, ASCII letters without case: ".bmp" is a bitmap file,
// ".jpg", ".jpeg" and ".img" are JPEG files, anything else is none.
TSourceKind SourceKindOf(const std::string& path);

// The working objects of a run, made once and reused for every file.
struct TPictureWorkspace {
  TJPEGImage reader;
  TJPEGImage writer;
  Bitmap jpegBitmap;  // the pixels of JPEG sources
  Bitmap fileBitmap;  // the pixels of bitmap files
};

// Reads the file: a JPEG file's data (not yet decoded) into the reader, a
// bitmap file's picture into fileBitmap. False, with the error's text in
// reason, when it cannot be read; never throws.
bool LoadPicture(TPictureWorkspace& workspace, TSourceKind kind, const std::string& path,
                 std::string& reason) noexcept;

// The loaded picture as pixels: a JPEG source decoded into jpegBitmap, or
// the fileBitmap a bitmap file was read into. Throws the decoding errors.
Bitmap& DecodeLoadedPicture(TPictureWorkspace& workspace, TSourceKind kind);

// Applies the size rules of settings to picture and writes it as a JPEG file
// at settings.Quality to outputPath. Throws the errors of resizing,
// encoding and writing.
void ShrinkAndWritePicture(TPictureWorkspace& workspace, Bitmap& picture,
                           const TConversionSettings& settings, const std::string& outputPath);

}  // namespace quorvel

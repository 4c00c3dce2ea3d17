#pragma once
// The work on one picture of a conversion run, apart from the host: loading
// it, and turning the loaded picture into the output file. The run calls the
// host between the two steps.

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

// Decodes a loaded JPEG source, applies the size rules of settings and
// writes the picture as a JPEG file at settings.Quality to outputPath.
// Throws the errors of decoding, resizing, encoding and writing.
void ConvertLoadedPicture(TPictureWorkspace& workspace, TSourceKind kind,
                          const TConversionSettings& settings, const std::string& outputPath);

}  // namespace quorvel

#pragma once
// Reading Windows bitmap (.bmp) files.

#include <string>

#include "core/bitmap.h"

namespace quorvel {

// Replaces target's contents with the picture in the file. A 0-byte file
// gives an empty raster. Throws EFOpenError, EReadError ("Stream-Lesefehler"),
// EInvalidGraphic ("Bitmap ist ungültig"), EOutOfResources.
void ReadBitmapFile(const std::string& path, Bitmap& target);

}  // namespace quorvel

#pragma once
// The engine's front door: resizing a Bitmap in place.

#include <cstdint>

#include "core/bitmap.h"
#include "resample/resample_scratch.h"

namespace quorvel {

enum class TResampleMode : std::uint8_t {
  rmStretchDraw,  // nearest-neighbour stretched draw
  rmBilinear,     // fast bilinear passes, 16.16 fixed point
  rmMitchell,     // separable Mitchell-Netravali filter, 16.16 fixed point
};

// Resizes bitmap to newWidth x newHeight with the mode and leaves the result
// in the same object. alphaMask, when given, is an 8-bit transparency mask
// (0 opaque, 255 transparent) of the bitmap's size and is resized alongside;
// a mask of another size or format is ignored and left unchanged.
// Palette and device-dependent pictures come back as 24-bit. A side of 0
// gives an empty raster of the requested size. Throws EInvalidGraphicOperation
// for a negative side and "Ungültiges Pixel-Format" for a custom raster that
// is not 15-bit, EOutOfMemory or EOutOfResources when memory runs out; on
// any failure the bitmap and the mask are left unchanged.
// threadCount > 1 splits the rows of an rmMitchell resize across that many
// threads; the result is the same for every count. An rmMitchell resize
// works in scratch when given (see TResampleScratch).
void ResizeBitmapInPlace(Bitmap& bitmap, Bitmap* alphaMask, std::int32_t newWidth,
                         std::int32_t newHeight, TResampleMode mode, int threadCount = 1,
                         TResampleScratch* scratch = nullptr);

// Fills target (already of its final size and format) from source with the
// mode. Forces source to the target's direct-colour format first, which may
// convert it; a target of any other format (palette, device-dependent) is
// left as it is by rmBilinear and rmMitchell. alphaTarget receives the
// resized mask when alphaMask is an 8-bit mask of the source's size.
// Used by ResizeBitmapInPlace.
void ResampleInto(Bitmap& source, Bitmap& target, const Bitmap* alphaMask, Bitmap* alphaTarget,
                  TResampleMode mode, int threadCount = 1, TResampleScratch* scratch = nullptr);

}  // namespace quorvel

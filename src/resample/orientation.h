#pragma once
// Turning a raster upright for the orientation a camera recorded
// (core/orientation.h) by moving whole pixels: mirrors, turns by 90, 180 or
// 270 degrees, transpose, transverse. No pixel is resampled or converted,
// so the result holds exactly the source's pixel values, only in other
// places.

#include "core/bitmap.h"
#include "core/orientation.h"

namespace quorvel {

// Makes target the upright picture of source. Target takes source's pixel
// format (custom masks included), palette and row order in memory; its old
// pixels are dropped and its memory reused when the new raster fits. Every
// pixel format works, palette formats included. An empty source gives an
// empty target (with the sides swapped when the orientation swaps them).
// Source and target may be the same object. Throws EOutOfResources when
// the raster cannot be allocated (target then empty).
void TurnUprightInto(const Bitmap& source, TOrientation orientation, Bitmap& target);

// The same in place. Orientations 2 to 4 move the pixels inside the
// picture's own memory; 5 to 8 need a second raster of the picture's size
// for the length of the call (use TurnUprightInto to reuse one).
// Throws as TurnUprightInto; on a failure the picture is unchanged.
void TurnUpright(Bitmap& picture, TOrientation orientation);

}  // namespace quorvel

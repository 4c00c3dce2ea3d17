#pragma once
// Turning a raster upright for the orientation a camera recorded (the Exif
// orientation, 1 to 8, as ReadExifOrientation gives it) by moving whole
// pixels: mirrors, turns by 90, 180 or 270 degrees, transpose, transverse.
// No pixel is resampled or converted, so the result holds exactly the
// source's pixel values, only in other places.
//
// Orientation  stored picture, as the viewer must fix it  move made here
//   1          upright                                    none
//   2          mirrored left to right                     mirror horizontally
//   3          upside down                                turn 180 degrees
//   4          mirrored top to bottom                     mirror vertically
//   5          mirrored along the main diagonal           transpose
//   6          turned 90 degrees anticlockwise            turn 90 degrees clockwise
//   7          mirrored along the other diagonal          transverse
//   8          turned 90 degrees clockwise                turn 270 degrees clockwise

#include "core/bitmap.h"

namespace quorvel {

// Whether the orientation lays the picture on its side (5 to 8): the upright
// picture's width is the stored height and its height the stored width.
// Size rules meant for the picture as people see it apply to those sides.
bool OrientationSwapsSides(int exifOrientation);

// Makes target the upright picture of source. Target takes source's pixel
// format (custom masks included), palette and row order in memory; its old
// pixels are dropped and its memory reused when the new raster fits. Every
// pixel format works, palette formats included. An empty source gives an
// empty target (with the sides swapped for 5 to 8). Source and target may be
// the same object.
// Throws EInvalidGraphicOperation for an orientation outside 1..8 (target
// unchanged) and EOutOfResources when the raster cannot be allocated
// (target then empty).
void TurnUprightInto(const Bitmap& source, int exifOrientation, Bitmap& target);

// The same in place. Orientations 2 to 4 move the pixels inside the
// picture's own memory; 5 to 8 need a second raster of the picture's size
// for the length of the call (use TurnUprightInto to reuse one).
// Throws as TurnUprightInto; on a failure the picture is unchanged.
void TurnUpright(Bitmap& picture, int exifOrientation);

}  // namespace quorvel

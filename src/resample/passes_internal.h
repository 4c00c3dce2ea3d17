#pragma once
// The resampling passes behind ResampleInto; nothing outside the module
// (apart from its tests and benchmarks) includes this.
//
// Every pass reads source and writes every pixel of target, both of the
// pass's pixel format and at least 1 x 1; byte 3 of 32-bit pixels and the
// target's previous contents are not read. alphaMask, when given, is an 8-bit
// mask of the source's size (0 opaque, 255 transparent) and alphaTarget an
// 8-bit raster of the target's size that receives the resampled mask.

#include "core/bitmap.h"
#include "resample/resample_scratch.h"

namespace quorvel {

// Separable Mitchell filter, horizontal step first, both steps truncating
// and clamping to the pixel format's precision. threadCount > 1 splits the
// rows of the picture across that many threads; the result does not depend
// on it. The passes work in the caller's scratch, or without one in memory
// of their own that they free at the end. Throws std::bad_alloc before any
// pixel is written when memory runs out.
void MitchellPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount = 1, TResampleScratch* scratch = nullptr);
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount = 1, TResampleScratch* scratch = nullptr);
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount = 1, TResampleScratch* scratch = nullptr);
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget, int threadCount = 1, TResampleScratch* scratch = nullptr);

// Bilinear interpolation of at most four source pixels, 16.16 fixed point,
// no half-pixel offset. Weights sum to 65535, so white comes out as 254.
void BilinearPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);
void BilinearPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);
void BilinearPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);
void BilinearPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);

}  // namespace quorvel

#pragma once
// The Mitchell passes written the slow, obvious way: one target column at a
// time, the horizontal step down the whole source height into a column
// buffer of clamped values, then the vertical step down the target column.
// The engine's fast passes must match them bit for bit; tests and
// benchmarks compare against them. Their arguments are those of the
// engine's MitchellPass* (resample/passes_internal.h).

#include "core/bitmap.h"

namespace quorvel::reference {

void MitchellPass15(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);
void MitchellPass16(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);
void MitchellPass24(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);
void MitchellPass32(const Bitmap& source, Bitmap& target, const Bitmap* alphaMask,
                    Bitmap* alphaTarget);

}  // namespace quorvel::reference

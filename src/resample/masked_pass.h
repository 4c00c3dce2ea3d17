#pragma once
// The Mitchell pass with an alpha mask. Internal to the module.

#include "core/bitmap.h"
#include "resample/pixel_io.h"

namespace quorvel {

// The Mitchell pass of pixel format Io (Io15, Io16, Io24, Io32) with an
// alpha mask, as MitchellPass* describes it. Throws std::bad_alloc before
// any pixel is written.
template <class Io>
void MaskedMitchellPass(const Bitmap& source, Bitmap& target, const Bitmap& alphaMask, Bitmap& alphaTarget,
                        int threadCount);

extern template void MaskedMitchellPass<Io15>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);
extern template void MaskedMitchellPass<Io16>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);
extern template void MaskedMitchellPass<Io24>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);
extern template void MaskedMitchellPass<Io32>(const Bitmap&, Bitmap&, const Bitmap&, Bitmap&, int);

}  // namespace quorvel

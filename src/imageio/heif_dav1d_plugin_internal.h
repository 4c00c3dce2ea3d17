#pragma once
// libheif's decoder of AV1 pictures (AVIF) in a form of our own: dav1d
// like libheif's own plugin, but quiet (dav1d's log of damaged data would
// go to the terminal; ours says what failed in the reader's message) and on
// the calling thread (the run decodes one picture per worker). Only the
// HEIF reader includes it.

namespace quorvel::heif {

// Registers the decoder with libheif, above its own, once per process.
// Safe to call from any thread, any number of times; libheif keeps no
// other state of ours.
void UseQuietAv1Decoder();

}  // namespace quorvel::heif

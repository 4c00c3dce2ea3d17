#pragma once
// libheif's decoder of AV1 pictures (AVIF) in a form of our own: dav1d
// like libheif's own plugin, but quiet (dav1d's log of damaged data would
// go to the terminal; ours says what failed in the reader's message) and on
// the calling thread (the run decodes one picture per worker). Only the
// HEIF reader includes it.

#include <cstdint>

namespace quorvel::heif {

// Registers the decoder with libheif, above its own, once per process.
// Safe to call from any thread, any number of times; libheif keeps no
// other state of ours.
void UseQuietAv1Decoder();

// While one lives, the AV1 decoders libheif makes on this thread refuse a
// frame of more than pixels pixels before they allocate it; elsewhere, and
// never above, Bitmap::kMaxPixels. libheif makes a decoder for each coded
// picture (a grid's tile, an alpha plane) on the thread that decodes, when
// it is told to start no threads of its own.
class TAv1FrameLimit {
 public:
  explicit TAv1FrameLimit(std::uint64_t pixels);
  ~TAv1FrameLimit();
  TAv1FrameLimit(const TAv1FrameLimit&) = delete;
  TAv1FrameLimit& operator=(const TAv1FrameLimit&) = delete;

 private:
  unsigned previous_;
};

}  // namespace quorvel::heif

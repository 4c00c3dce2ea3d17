#pragma once
// libheif's decoder of HEVC pictures (HEIC) in a form of our own: libde265
// driven as libheif 1.15's own plugin drives it, on the calling thread (the
// run decodes one picture per worker), but into pictures of our own memory,
// each sample set before decoding, and with what libde265 finds wrong told,
// not dropped. libde265 leaves the blocks that no slice of a damaged picture
// reaches as it finds them, and libheif's plugin hands it memory as malloc
// gives it: two decodes of such a file differed there, and bytes of earlier
// pictures could reach an output. Here those blocks are mid-gray, as
// libde265 makes a reference picture that is missing. Only the HEIF reader
// includes it.

#include <string>

namespace quorvel::heif {

// Registers the decoder with libheif, above its own, once per process.
// Safe to call from any thread, any number of times.
void UseClearedHevcDecoder();

// While one lives, the HEVC decoders libheif makes on this thread note here
// what was wrong with the data they decoded past: libde265's warnings, a
// decode it stopped after a picture had come out, blocks no slice reached.
// libheif makes a decoder for each coded picture (a grid's tile, an alpha
// plane) on the thread that decodes, when it is told to start no threads of
// its own.
class THevcDamage {
 public:
  THevcDamage();
  ~THevcDamage();
  THevcDamage(const THevcDamage&) = delete;
  THevcDamage& operator=(const THevcDamage&) = delete;

  // The first damage noted, in words for a message ("libde265 found ...");
  // empty when none.
  const std::string& First() const { return first_; }
  void Note(std::string reason);

 private:
  THevcDamage* previous_;
  std::string first_;
};

}  // namespace quorvel::heif

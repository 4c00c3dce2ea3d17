// libFuzzer target: the metadata policies on arbitrary blocks. The first
// byte chooses the block (Exif, XMP or IPTC) and whether the picture was
// turned upright by its Exif orientation; the rest is the block. Every
// outcome but a result is a finding, and so is a block a policy should not
// let through, Exif a policy made that cannot be read again, an output
// whose orientation is not the turn its pixels still need, or a policy that
// takes more memory than 10 times the block's size allows
// (fuzz_memory_budget.h). The date taken is read from every Exif block, and
// must be a date when there is one.

#include <cstdint>
#include <span>

#include "fuzz_memory_budget.h"
#include "imageio/exif_date.h"
#include "imageio/exif_orientation.h"
#include "imageio/metadata_policy.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::span<const std::uint8_t> block(data + 1, size - 1);
  TMetadataBlocks source;
  switch (choice % 3) {
    case 0: source.exif.assign(block.begin(), block.end()); break;
    case 1: source.xmp.assign(block.begin(), block.end()); break;
    default: source.iptc.assign(block.begin(), block.end());
  }
  if (const auto date = ReadExifDateTaken(source.exif)) {
    if (date->size() != 10 || (*date)[4] != '-' || (*date)[7] != '-') __builtin_trap();
  }
  // Turned upright as the run turns it, or left for a viewer to turn.
  const TOrientation orientation = ReadExifOrientation(source.exif);
  const bool turned = (choice / 3) % 2 != 0;
  const bool swaps = turned && orientation.SwapsSides();
  const TPictureGeometry geometry{97, 61, swaps ? 25 : 40, swaps ? 40 : 25, turned ? orientation : TOrientation{},
                                  turned ? TOrientation{} : orientation};

  for (const TMetadataPolicy policy : {TMetadataPolicy::mpPhoto, TMetadataPolicy::mpAll, TMetadataPolicy::mpNone}) {
    const fuzzing::TMemoryWatch watch("ApplyMetadataPolicy", fuzzing::InputLimit(size));
    const TMetadataResult result = ApplyMetadataPolicy(policy, source, geometry);
    const TMetadataBlocks& out = result.blocks;
    if (policy == TMetadataPolicy::mpNone && !out.Empty()) __builtin_trap();
    if (policy == TMetadataPolicy::mpPhoto && (!out.xmp.empty() || !out.iptc.empty())) __builtin_trap();
    if (out.exif.empty()) continue;
    if (ReadExifOrientation(out.exif) != geometry.orientation) __builtin_trap();
    TMetadataBlocks again;
    again.exif = out.exif;
    const TPictureGeometry same{geometry.width, geometry.height, geometry.width, geometry.height, {},
                                geometry.orientation};
    if (!ApplyMetadataPolicy(TMetadataPolicy::mpAll, again, same).warning.empty()) __builtin_trap();
  }
  return 0;
}

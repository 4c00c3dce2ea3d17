// libFuzzer target: ReadBitmapFile on arbitrary bytes. Every outcome but a
// picture or one of our exceptions is a finding (the sanitizers report
// reads out of bounds; an escaping foreign exception aborts), and so is a
// read that takes more memory than the size its header declares allows
// (fuzz_memory_budget.h).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input_file.h"
#include "fuzz_memory_budget.h"
#include "imageio/bitmap_file.h"
#include "core/errors.h"

namespace {

std::int64_t Field(const std::uint8_t* data, std::size_t offset, int bytes, bool isSigned) {
  std::uint32_t value = 0;
  std::memcpy(&value, data + offset, static_cast<std::size_t>(bytes));
  if (bytes == 2) return static_cast<std::uint16_t>(value);
  return isSigned ? static_cast<std::int64_t>(static_cast<std::int32_t>(value)) : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  std::uint64_t limit = fuzzing::InputLimit(size);
  if (size >= 26) {
    const bool core = Field(data, 14, 4, false) == 12;
    const std::int64_t width = core ? Field(data, 18, 2, false) : Field(data, 18, 4, true);
    const std::int64_t height = core ? Field(data, 20, 2, false) : Field(data, 22, 4, true);
    if (fuzzing::SlowButLegal(width, height)) return 0;
    limit = std::max(limit, fuzzing::PictureLimit(width, height));
  }
  const std::string& path = fuzzing::InputPath("bmp");
  if (!fuzzing::WriteInput(path, data, size)) return 0;
  Bitmap bitmap;
  std::vector<std::uint8_t> profile;  // the V5 profile's place is checked too
  try {
    const fuzzing::TMemoryWatch watch("ReadBitmapFile", limit);
    ReadBitmapFile(path, bitmap, profile);
    // Reading every pixel back checks the raster is what its format says.
    if (!bitmap.Empty()) bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  } catch (const Exception&) {
  }
  return 0;
}

#pragma once
// The arithmetic of the AVX2 row code (passes_avx2.cpp), which is compiled
// for AVX2 and runs only where the processor has it; avx2_row_code.cpp makes
// it a RowCode. Only plain data crosses this border: a file compiled with
// -mavx2 must not emit any inline function that other files share (a
// std::vector member, a shared_ptr destructor), because the linker keeps
// one copy of each and might keep the AVX2 one for every processor.
// Internal to the module.

#include <cstddef>
#include <cstdint>

#include "resample/prepared_table.h"

namespace quorvel::avx2 {

// A prepared source row is the row's channel bytes followed by kRowPadding
// zero bytes: the horizontal step reads 16 bytes from the first byte of a
// quad's column, and a quad may start at the last column.
inline constexpr std::size_t kRowPadding = 16;

// Copies a source row of `bytes` channel bytes and its padding to
// `prepared`; `ahead` (not null) is fetched into the cache meanwhile.
void PrepareRow(const std::uint8_t* row, std::size_t bytes, const std::uint8_t* ahead, std::uint8_t* prepared);

// The horizontal table's quads (TPreparedTable) as the kernels read them.
struct THorizontalQuads {
  std::int32_t groups = 0;
  int slices = 1;
  const std::int32_t* groupQuads = nullptr;
  const std::size_t* groupStart = nullptr;
  const std::int32_t* column = nullptr;    // [quad]
  const TQuadWeights* weights = nullptr;   // [quad][slice]
  const std::uint8_t* pixelMax = nullptr;  // 32 bytes: (blue, green, red, 255) maxima, 8 times
};

// Intermediate row outA from prepared row a and, unless b is null, outB
// from b: 8 x groups pixels of 3 bytes, and 4 bytes more of anything.
using HorizontalKernel = void (*)(const THorizontalQuads& quads, const std::uint8_t* a, const std::uint8_t* b,
                                  std::uint8_t* outA, std::uint8_t* outB);
// The kernel for a table whose groups have at least fewestQuads quads each.
HorizontalKernel PickHorizontal(int slices, int fewestQuads, bool fullBytes, bool twoRows);

// `bytes` channel bytes of a target row from `pairs` pairs of intermediate
// rows rows[2p], rows[2p + 1] with the weights of `lanes` ([pair][slice]),
// each row readable up to `bytes` rounded up to 32. laneMax holds 64 bytes,
// the channel maximum of lane l. Writes nothing past `bytes`.
using VerticalKernel = void (*)(const TWeightLanes* lanes, int pairs, const std::uint8_t* const* rows,
                                std::size_t bytes, const std::uint8_t* laneMax, std::uint8_t* out);
VerticalKernel PickVertical(int slices, bool fullBytes);

}  // namespace quorvel::avx2

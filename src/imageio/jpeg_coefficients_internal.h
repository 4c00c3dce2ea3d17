#pragma once
// The coefficient buffers of multi-scan (progressive) decodes: the library's
// virtual block arrays, placed in memory of one store for the process that
// keeps freed buffers for the next decode. Only jpeg_reader.cpp uses them.

#include <cstdint>

#include "imageio/jpeg_library_internal.h"

namespace quorvel::jpeg_coefficients {

// One block of memory of the store, 64-byte aligned; empty when it holds
// none. Goes back to the store when it ends.
class TBlock {
 public:
  TBlock() = default;
  ~TBlock();
  TBlock(TBlock&& other) noexcept;
  TBlock& operator=(TBlock&& other) noexcept;
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;

  // A block of at least bytes, kept or new; empty when memory runs out.
  static TBlock Take(std::uint64_t bytes) noexcept;

  void* Data() const { return data_; }
  std::uint64_t Bytes() const { return bytes_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  TBlock(void* data, std::uint64_t bytes) : data_(data), bytes_(bytes) {}
  void* data_ = nullptr;
  std::uint64_t bytes_ = 0;
};

// Blocks freed are kept while they and the blocks in use stay within bytes
// together; kept blocks beyond that are freed at once. Returns the bytes
// allowed before.
std::uint64_t KeepBytes(std::uint64_t bytes);

// The library's virtual block arrays of one decompressor, in one block of
// the store taken when the library realizes them, given back when this
// ends. The library's other memory stays its own.
class TArrays {
 public:
  TArrays() = default;
  TArrays(const TArrays&) = delete;
  TArrays& operator=(const TArrays&) = delete;

  // Takes over the virtual block arrays of info, a decompressor just
  // created; info's client_data points here from then on. info must end
  // before this does.
  void Install(jpeg_decompress_struct& info);

 private:
  // One array as the library asked for it.
  struct TArray {
    JBLOCKARRAY rows = nullptr;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rowCount = 0;
    JDIMENSION maxAccess = 0;
    JDIMENSION firstUndefinedRow = 0;  // rows from here on were never written
    bool preZero = false;
  };

  static TArrays& Of(j_common_ptr info);
  static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rowCount, JDIMENSION maxAccess);
  static void Realize(j_common_ptr info);
  static JBLOCKARRAY Access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION firstRow, JDIMENSION rowCount,
                            boolean writable);

  void (*libraryRealize_)(j_common_ptr) = nullptr;
  TArray arrays_[MAX_COMPONENTS];  // the library asks for one a component
  int arrayCount_ = 0;
  TBlock block_;
};

}  // namespace quorvel::jpeg_coefficients

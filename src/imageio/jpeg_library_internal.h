#pragma once
// What the JPEG reader and writer share: the libjpeg error manager and the
// boundary every library call runs inside. Only src/imageio includes this.

#include <concepts>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <type_traits>

#include <jpeglib.h>

namespace quorvel::jpeg_library {

// The library exchanges data with us in pieces of this many bytes.
inline constexpr std::size_t kPieceBytes = 4096;

// Failures our own source and destination managers meet. They raise a
// library error to get out of the library, and say here what it really was.
enum class TManagerFailure { mfNone, mfBufferGrowth, mfFileRead };

struct ErrorManager {
  jpeg_error_mgr library;  // first, so the library's pointer is ours too
  std::jmp_buf boundary;
  TManagerFailure managerFailure;
  int systemError;  // mfFileRead: the system's error number
  // The library's text of the first warning (damaged data it decoded past),
  // empty without one; library.num_warnings counts them.
  char firstWarning[JMSG_LENGTH_MAX];
};

// Every library error ends in a longjmp to the boundary; warnings are
// counted and the first one's text kept, traces dropped, so damaged data
// never stops a decode and never goes unseen.
void InstallErrorManager(ErrorManager& errors);

// Raises a library error on behalf of one of our managers (the library's
// code says little; failure says what it was). Does not return.
[[noreturn]] void FailInManager(j_common_ptr info, TManagerFailure failure, int systemError = 0);

// The exception for the failure the error manager holds: EStreamError when
// the compressed-data buffer could not grow, EReadError when the file could
// not be read, EOutOfMemory for the library's own memory, otherwise EJPEG
// with the library's message code.
[[noreturn]] void ThrowLibraryFailure(const ErrorManager& errors);

// Runs step, a series of library calls, and throws what a library error
// inside it raises.
//
// libjpeg reports a fatal error by calling error_exit and must not see it
// return, and a C++ exception must not unwind through the library's C
// frames. So error_exit longjmps back here and the throw happens from this
// frame. A longjmp skips every frame between: this one, step's, the
// library's. None of them may own an object with a destructor, or it would
// never run. For this frame and the callable itself the compiler checks it
// (a lambda that captures by reference is trivially destructible; one that
// copies a vector in is not). The body of step must keep to it by hand: it
// calls the library on objects that live outside, and declares nothing with
// a destructor. Kept out of line so that the setjmp frame is this small
// one, never its caller's, whose locals setjmp could leave indeterminate.
template <std::invocable Step>
[[gnu::noinline]] void RunInBoundary(ErrorManager& errors, const Step& step) {
  static_assert(std::is_trivially_destructible_v<Step>,
                "a library step may own nothing with a destructor: a library error longjmps past it");
  if (setjmp(errors.boundary) != 0) ThrowLibraryFailure(errors);
  step();
}

}  // namespace quorvel::jpeg_library

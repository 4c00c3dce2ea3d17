// SystemErrorText: the operating system's words for an error number.

#include <cstring>

#include "core/errors.h"
#include "core/messages.h"

namespace quorvel {

std::string SystemErrorText(int errorNumber) {
#if defined(_WIN32)
  char buffer[256] = {};
  strerror_s(buffer, sizeof buffer, errorNumber);
  return buffer;
#else
  // std::strerror is not thread-safe; the XSI/GNU strerror_r split is hidden
  // behind the overload below.
  char buffer[256] = {};
  struct Pick {
    static std::string From(int result, const char* buf) {
      return result == 0 ? buf : MessageText(TMessage::msUnknownError);
    }
    static std::string From(const char* result, const char*) { return result; }
  };
  return Pick::From(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
#endif
}

}  // namespace quorvel

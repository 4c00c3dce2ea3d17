/*
 * Composes the fixed German messages of the exception classes and turns system error numbers into
 * text. The constructors pass a finished message to their base, and the two that take a code also
 * store it.
 */
#include "resample/errors.h"

#include <cstring>

namespace quorvel {

EFOpenError::EFOpenError(const std::string& path, const std::string& systemText)
    : EStreamError("Datei " + path + " kann nicht geöffnet werden. " + systemText) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& systemText)
    : EStreamError("Datei \"" + path + "\" kann nicht erstellt werden. " + systemText) {}

EReadError::EReadError() : EStreamError("Stream-Lesefehler") {}
EWriteError::EWriteError() : EStreamError("Stream-Schreibfehler") {}

EOutOfMemory::EOutOfMemory() : Exception("Zu wenig Arbeitsspeicher") {}
EOutOfResources::EOutOfResources() : Exception("Systemressourcen erschöpft.") {}

// The base is initialised before code_, so the message must be built from the parameter. Code 2
// gives "Systemfehler.  Code: 2." and, on the next line, the system's text.
EOSError::EOSError(int code)
    : Exception("Systemfehler.  Code: " + std::to_string(code) + ".\n" + SystemErrorText(code)),
      code_(code) {}

EZeroDivide::EZeroDivide() : Exception("Gleitkommadivision durch Null") {}

EInvalidGraphic::EInvalidGraphic() : Exception("Bitmap ist ungültig") {}

// Replaces the default text of EInvalidGraphic: code 53 reads "JPEG-Fehler #53".
EJPEG::EJPEG(int code) : EInvalidGraphic("JPEG-Fehler #" + std::to_string(code)), code_(code) {}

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
    static const char* From(int result, const char* buf) { return result == 0 ? buf : "Unbekannter Fehler"; }
    static const char* From(const char* result, const char*) { return result; }
  };
  // The return type picks the overload. The GNU form may leave buffer untouched and return a
  // static string, so its pointer has to be used.
  return Pick::From(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
#endif
}

}  // namespace quorvel

#pragma once
// The program's failures. Every one derives from quorvel::Exception, whose
// what() is the text the user sees in the error box or on the terminal.
// The class names follow the failure kinds the program reports; their texts
// are the platform's messages in the messages' language (core/messages.h),
// quoted here in German, as users of the Windows version know them.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvel {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// --- files and streams -----------------------------------------------------
class EStreamError : public Exception {
 public:
  using Exception::Exception;
  // The system's error number behind the failure (errno), 0 when none is
  // known.
  int SystemError() const { return systemError_; }

 protected:
  EStreamError(const std::string& message, int systemError) : Exception(message), systemError_(systemError) {}

 private:
  int systemError_ = 0;
};
// "Datei %s kann nicht geöffnet werden. %s"
class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& path, const std::string& systemText);
};
// "Datei "%s" kann nicht erstellt werden. %s"
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& path, const std::string& systemText);
  // With the system's text for errorNumber, which SystemError() keeps.
  EFCreateError(const std::string& path, int errorNumber);
};
// "Stream-Lesefehler", followed by the system's reason in parentheses when
// the system gave one (an error number).
class EReadError : public EStreamError {
 public:
  EReadError();
  explicit EReadError(int errorNumber);
};
// "Stream-Schreibfehler", followed by the system's reason in parentheses
// when the system gave one: "Stream-Schreibfehler (No space left on device)".
class EWriteError : public EStreamError {
 public:
  EWriteError();
  explicit EWriteError(int errorNumber);
};

// A run whose outputs could replace its sources: "Refusing to write into
// FOLDER: " and why.
class EOutputFolderRefused : public Exception {
 public:
  EOutputFolderRefused(const std::string& outputFolder, const std::string& reason);
};

// --- memory and system -----------------------------------------------------
// "Zu wenig Arbeitsspeicher"
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};
// "Systemressourcen erschöpft." or the system's text for the failure.
class EOutOfResources : public Exception {
 public:
  EOutOfResources();
  explicit EOutOfResources(const std::string& message) : Exception(message) {}
};
// "Systemfehler.  Code: %d.\n%s"
class EOSError : public Exception {
 public:
  explicit EOSError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// --- arithmetic ------------------------------------------------------------
// "Gleitkommadivision durch Null"
class EZeroDivide : public Exception {
 public:
  EZeroDivide();
};

// --- pictures --------------------------------------------------------------
// "Bitmap ist ungültig" unless a more specific text is given.
class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic();
  explicit EInvalidGraphic(const std::string& message) : Exception(message) {}
};
// An operation the raster refuses: "Ungültiges Pixel-Format",
// "Bereichsüberschreitung bei Zeilenindex", or a text of our own.
class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};
// "JPEG-Fehler #%d" with the library's message code, then the library's
// own words for it in parentheses where they are given:
// "JPEG-Fehler #42 (Empty input file)".
class EJPEG : public EInvalidGraphic {
 public:
  explicit EJPEG(int code, const std::string& libraryWords = std::string());
  int Code() const { return code_; }

 private:
  int code_;
};

// Whether errorNumber says that the disk (or the user's share of it, a
// quota) has no room left: ENOSPC, EDQUOT.
bool IsOutOfSpace(int errorNumber);
// Whether failure is a stream's that ran out of room on its disk.
bool IsOutOfSpace(const std::exception& failure);

// The operating system's message for an error number (errno here), as the
// "system's error text" of EFOpenError, EFCreateError and EOSError.
std::string SystemErrorText(int errorNumber);

}  // namespace quorvel

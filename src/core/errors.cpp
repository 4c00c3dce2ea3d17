/*
 * Puts each message together while the exception is being constructed, asking SystemErrorText for
 * the wording of a system error number at that point. Most texts are German, and two of the
 * classes also keep their number in code_ beside the text.
 */
#include "core/errors.h"

namespace quorvel {

EFOpenError::EFOpenError(const std::string& path, const std::string& systemText)
    : EStreamError("Datei " + path + " kann nicht geöffnet werden. " + systemText) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& systemText)
    : EStreamError("Datei \"" + path + "\" kann nicht erstellt werden. " + systemText) {}

EReadError::EReadError() : EStreamError("Stream-Lesefehler") {}
EReadError::EReadError(int errorNumber)
    : EStreamError("Stream-Lesefehler (" + SystemErrorText(errorNumber) + ")") {}
EWriteError::EWriteError() : EStreamError("Stream-Schreibfehler") {}
EWriteError::EWriteError(int errorNumber)
    : EStreamError("Stream-Schreibfehler (" + SystemErrorText(errorNumber) + ")") {}

EOutputFolderRefused::EOutputFolderRefused(const std::string& outputFolder, const std::string& reason)
    : Exception("Refusing to write into " + outputFolder + ": " + reason) {}

EOutOfMemory::EOutOfMemory() : Exception("Zu wenig Arbeitsspeicher") {}
EOutOfResources::EOutOfResources() : Exception("Systemressourcen erschöpft.") {}

// The number goes into both the text and code_, with the system's wording on a second line.
EOSError::EOSError(int code)
    : Exception("Systemfehler.  Code: " + std::to_string(code) + ".\n" + SystemErrorText(code)),
      code_(code) {}

EZeroDivide::EZeroDivide() : Exception("Gleitkommadivision durch Null") {}

EInvalidGraphic::EInvalidGraphic() : Exception("Bitmap ist ungültig") {}

// Replaces the base's default text, while handlers for EInvalidGraphic still catch it.
EJPEG::EJPEG(int code) : EInvalidGraphic("JPEG-Fehler #" + std::to_string(code)), code_(code) {}

}  // namespace quorvel

/*
 * Builds the texts of the program's exceptions and recognises a full disk. Each constructor
 * composes its whole message before handing it to its base class, since what() is fixed from then
 * on. Stream errors made from an error number also store it in EStreamError, where IsOutOfSpace
 * finds it again.
 */
#include "core/errors.h"

#include <cerrno>

#include "core/messages.h"

namespace quorvel {

// Only text is passed on, so SystemError() stays 0 and IsOutOfSpace says false for this error.
EFOpenError::EFOpenError(const std::string& path, const std::string& systemText)
    : EStreamError(MessageText(TMessage::msCannotOpenFile, {path, systemText})) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& systemText)
    : EStreamError(MessageText(TMessage::msCannotCreateFile, {path, systemText})) {}

EFCreateError::EFCreateError(const std::string& path, int errorNumber)
    : EStreamError(MessageText(TMessage::msCannotCreateFile, {path, SystemErrorText(errorNumber)}), errorNumber) {}

EReadError::EReadError() : EStreamError(MessageText(TMessage::msStreamReadError)) {}
EReadError::EReadError(int errorNumber)
    : EStreamError(MessageText(TMessage::msStreamReadError) + " (" + SystemErrorText(errorNumber) + ")", errorNumber) {}
EWriteError::EWriteError() : EStreamError(MessageText(TMessage::msStreamWriteError)) {}
EWriteError::EWriteError(int errorNumber)
    : EStreamError(MessageText(TMessage::msStreamWriteError) + " (" + SystemErrorText(errorNumber) + ")", errorNumber) {}

bool IsOutOfSpace(int errorNumber) {
#if defined(EDQUOT)
  // Tested only where the platform defines EDQUOT.
  if (errorNumber == EDQUOT) return true;
#endif
  return errorNumber == ENOSPC;
}

bool IsOutOfSpace(const std::exception& failure) {
  // The pointer form of dynamic_cast gives null for other exceptions instead of throwing, so they
  // simply count as not out of space. A stream error without a number holds 0, which matches
  // neither code.
  const auto* stream = dynamic_cast<const EStreamError*>(&failure);
  return stream != nullptr && IsOutOfSpace(stream->SystemError());
}

EOutputFolderRefused::EOutputFolderRefused(const std::string& outputFolder, const std::string& reason)
    : Exception("Refusing to write into " + outputFolder + ": " + reason) {}

EOutOfMemory::EOutOfMemory() : Exception(MessageText(TMessage::msOutOfMemory)) {}
EOutOfResources::EOutOfResources() : Exception(MessageText(TMessage::msOutOfResources)) {}

// The code is kept here and not in an EStreamError, so IsOutOfSpace is false even when code is
// ENOSPC.
EOSError::EOSError(int code)
    : Exception(MessageText(TMessage::msSystemError, {std::to_string(code), SystemErrorText(code)})), code_(code) {}

EZeroDivide::EZeroDivide() : Exception(MessageText(TMessage::msZeroDivide)) {}

EInvalidGraphic::EInvalidGraphic() : Exception(MessageText(TMessage::msInvalidBitmap)) {}

EJPEG::EJPEG(int code, const std::string& libraryWords)
    : EInvalidGraphic(MessageText(TMessage::msJpegError, {std::to_string(code)}) +
                      (libraryWords.empty() ? "" : " (" + libraryWords + ")")),
      code_(code) {}

}  // namespace quorvel

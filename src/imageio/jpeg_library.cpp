#include "imageio/jpeg_library_internal.h"

#include <jerror.h>

#include <string>

#include "core/errors.h"
#include "core/messages.h"

namespace quorvel::jpeg_library {
namespace {

[[noreturn]] void ErrorExit(j_common_ptr info) {
  // The ERREXIT macros have stored the message code in info->err->msg_code.
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->boundary, 1);
}
// The library's own words for the message held, formatted by its own
// formatter with the message's parameters ("Not a JPEG file: starts with
// 0x74 0x65"); they are English, as the library has no others.
void FormatLibraryWords(const jpeg_error_mgr& held, char (&text)[JMSG_LENGTH_MAX]) {
  jpeg_error_mgr standard;
  jpeg_std_error(&standard);
  jpeg_error_mgr formatting = held;
  formatting.format_message = standard.format_message;
  jpeg_common_struct owner{};
  owner.err = &formatting;
  formatting.format_message(&owner, text);
}

// A level below 0 is a warning: data the library decoded past. Traces
// (levels from 0 on) are dropped.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto& errors = *reinterpret_cast<ErrorManager*>(info->err);
  if (errors.library.num_warnings++ == 0) FormatLibraryWords(errors.library, errors.firstWarning);
}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char*) {}
void ResetErrorManager(j_common_ptr info) {
  info->err->num_warnings = 0;
  info->err->msg_code = 0;
  reinterpret_cast<ErrorManager*>(info->err)->firstWarning[0] = '\0';
}

std::string LibraryWords(const jpeg_error_mgr& held) {
  char text[JMSG_LENGTH_MAX] = {};
  FormatLibraryWords(held, text);
  return text;
}

}  // namespace

void InstallErrorManager(ErrorManager& errors) {
  jpeg_std_error(&errors.library);
  errors.firstWarning[0] = '\0';
  errors.library.error_exit = ErrorExit;
  errors.library.emit_message = EmitMessage;
  errors.library.output_message = OutputMessage;
  errors.library.format_message = FormatMessage;
  errors.library.reset_error_mgr = ResetErrorManager;
  errors.managerFailure = TManagerFailure::mfNone;
  errors.systemError = 0;
}

void FailInManager(j_common_ptr info, TManagerFailure failure, int systemError) {
  reinterpret_cast<ErrorManager*>(info->err)->managerFailure = failure;
  reinterpret_cast<ErrorManager*>(info->err)->systemError = systemError;
  info->err->msg_code = failure == TManagerFailure::mfFileRead ? JERR_FILE_READ : JERR_OUT_OF_MEMORY;
  ErrorExit(info);
}

void ThrowLibraryFailure(const ErrorManager& errors) {
  switch (errors.managerFailure) {
    case TManagerFailure::mfBufferGrowth:
      throw EStreamError(MessageText(TMessage::msMemoryStreamOutOfMemory));
    case TManagerFailure::mfFileRead:
      throw EReadError(errors.systemError);
    case TManagerFailure::mfNone:
      break;
  }
  if (errors.library.msg_code == JERR_OUT_OF_MEMORY) throw EOutOfMemory();
  throw EJPEG(errors.library.msg_code, LibraryWords(errors.library));
}

}  // namespace quorvel::jpeg_library

#pragma once
// The platform's messages that reach the user, in the user's language: the
// conversion core's one catalogue. Under a German locale they read as users
// of the Windows version know them ("JPEG-Fehler #42"), under any other as
// the platform words them in English ("JPEG error #42"). The program's own
// texts ("Refusing to write into ...", the reports) are English throughout
// and are not here.

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvel {

enum class TLanguage { lgEnglish, lgGerman };

enum class TMessage {
  msStreamReadError,          // "Stream-Lesefehler"
  msStreamWriteError,         // "Stream-Schreibfehler"
  msMemoryStreamOutOfMemory,  // a memory buffer that cannot grow
  msCannotOpenFile,           // file, the system's reason
  msCannotCreateFile,         // file, the system's reason
  msInvalidBitmap,            // "Bitmap ist ungültig"
  msInvalidPixelFormat,       // "Ungültiges Pixel-Format"
  msScanLineOutOfRange,       // "Bereichsüberschreitung bei Zeilenindex"
  msJpegError,                // the library's message code
  msOutOfMemory,              // "Zu wenig Arbeitsspeicher"
  msOutOfResources,           // "Systemressourcen erschöpft."
  msSystemError,              // the system's code, its text
  msZeroDivide,               // "Gleitkommadivision durch Null"
  msUnknownError,             // "Unbekannter Fehler"
};

// The language of messages under the locale named localeName, as the C
// library names locales (language[_territory][.codeset][@modifier]):
// German for the language "de" ("de", "de_AT.UTF-8", "de_CH@euro"),
// English for every other ("C", "POSIX", "en_US.UTF-8", "").
TLanguage LanguageOfLocale(std::string_view localeName);

// The language of the messages: that of the user's locale for messages
// (UserMessagesLocale), chosen at the first call, unless SetMessageLanguage
// has chosen one. Safe on any thread.
TLanguage MessageLanguage();
void SetMessageLanguage(TLanguage language);

// message in the messages' language, its placeholders ("%s" and "%d") taken
// by arguments in their order; a placeholder without an argument stays.
std::string MessageText(TMessage message, std::initializer_list<std::string_view> arguments = {});

}  // namespace quorvel

/*
 * Turns a message identifier into German or English text with its arguments filled in. The
 * language is one process-wide atomic value, taken from the user's locale on first use unless it
 * was set before. Each text is looked up anew in a constant table, so a language change affects
 * the texts built after it, not strings already returned.
 */
#include "core/messages.h"

#include <atomic>

#include "core/platform/user_locale.h"

namespace quorvel {
namespace {

struct TMessageTexts {
  // Both columns need their placeholders in the same order, because arguments are matched by
  // position alone.
  TMessage message;
  const char* german;   // as the German platform shows it
  const char* english;  // as the same platform words it in English
};

// One row per message. A later language is a column more.
constexpr TMessageTexts kMessages[] = {
    {TMessage::msStreamReadError, "Stream-Lesefehler", "Stream read error"},
    {TMessage::msStreamWriteError, "Stream-Schreibfehler", "Stream write error"},
    {TMessage::msMemoryStreamOutOfMemory, "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich",
     "Out of memory while expanding memory stream"},
    {TMessage::msCannotOpenFile, "Datei %s kann nicht geöffnet werden. %s", "Cannot open file %s. %s"},
    {TMessage::msCannotCreateFile, "Datei \"%s\" kann nicht erstellt werden. %s", "Cannot create file \"%s\". %s"},
    {TMessage::msInvalidBitmap, "Bitmap ist ungültig", "Bitmap image is not valid"},
    {TMessage::msInvalidPixelFormat, "Ungültiges Pixel-Format", "Invalid pixel format"},
    {TMessage::msScanLineOutOfRange, "Bereichsüberschreitung bei Zeilenindex", "Scan line index out of range"},
    {TMessage::msJpegError, "JPEG-Fehler #%d", "JPEG error #%d"},
    {TMessage::msOutOfMemory, "Zu wenig Arbeitsspeicher", "Out of memory"},
    {TMessage::msOutOfResources, "Systemressourcen erschöpft.", "Out of system resources."},
    {TMessage::msSystemError, "Systemfehler.  Code: %d.\n%s", "System Error.  Code: %d.\n%s"},
    {TMessage::msZeroDivide, "Gleitkommadivision durch Null", "Floating point division by zero"},
    {TMessage::msUnknownError, "Unbekannter Fehler", "Unknown error"},
};

// -1 until chosen; then the TLanguage.
std::atomic<int> chosenLanguage{-1};

}  // namespace

TLanguage LanguageOfLocale(std::string_view localeName) {
  // Without a separator find_first_of gives npos and the whole name is compared: "de_DE.UTF-8" and
  // "de" both give German, an empty name English.
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@"));
  return language == "de" ? TLanguage::lgGerman : TLanguage::lgEnglish;
}

TLanguage MessageLanguage() {
  int language = chosenLanguage.load();
  if (language < 0) {
    // Two threads may both look; they find the same.
    int unchosen = -1;
    // Stores only while the value is still -1, so a language set by another thread during the
    // lookup is kept; the load after it picks up whichever value won.
    chosenLanguage.compare_exchange_strong(unchosen, static_cast<int>(LanguageOfLocale(UserMessagesLocale())));
    language = chosenLanguage.load();
  }
  return static_cast<TLanguage>(language);
}

void SetMessageLanguage(TLanguage language) { chosenLanguage.store(static_cast<int>(language)); }

std::string MessageText(TMessage message, std::initializer_list<std::string_view> arguments) {
  const char* text = "";
  const bool german = MessageLanguage() == TLanguage::lgGerman;
  for (const TMessageTexts& row : kMessages) {
    if (row.message == message) {
      text = german ? row.german : row.english;
      break;
    }
  }
  std::string result;
  const std::string_view* argument = arguments.begin();
  for (const char* c = text; *c != '\0'; ++c) {
    // %s and %d are treated alike, as arguments arrive as text. Once they run out, further
    // placeholders stay as written. Inserted text is not scanned again, so a "%s" inside a file
    // name stays literal.
    if (c[0] == '%' && (c[1] == 's' || c[1] == 'd') && argument != arguments.end()) {
      result += *argument++;
      ++c;
    } else {
      result += *c;
    }
  }
  return result;
}

}  // namespace quorvel

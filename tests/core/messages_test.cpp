/*
 * Checks which language a locale name selects and what text the program's exceptions carry in
 * German and in English. The message language is one setting shared by the whole process, so the
 * tests that switch it first note the current one and put it back at the end. They throw each
 * exception only after the switch, and compare its what() with the wording expected for that
 * language.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/bitmap.h"
#include "core/errors.h"

namespace quorvel {
namespace {

TEST(LanguageOfLocale, GermanForTheLanguageDeOnly) {
  struct Case {
    const char* locale;
    TLanguage language;
  };
  // The language code has to match as a whole: "de.ISO-8859-1" is German though it names no
  // country, while "dsb_DE.UTF-8" is not, despite its first letter and its country.
  const Case cases[] = {
      {"de", TLanguage::lgGerman},          {"de_DE.UTF-8", TLanguage::lgGerman},
      {"de_AT", TLanguage::lgGerman},       {"de_CH.UTF-8@euro", TLanguage::lgGerman},
      {"de.ISO-8859-1", TLanguage::lgGerman}, {"en_US.UTF-8", TLanguage::lgEnglish},
      {"C", TLanguage::lgEnglish},          {"C.UTF-8", TLanguage::lgEnglish},
      {"POSIX", TLanguage::lgEnglish},      {"", TLanguage::lgEnglish},
      {"fr_FR.UTF-8", TLanguage::lgEnglish}, {"dsb_DE.UTF-8", TLanguage::lgEnglish},  // Lower Sorbian, in Germany
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << c.locale;
}

// Each platform message in both languages: German as users of the Windows
// version know it, English as the same platform words it.
TEST(PlatformMessages, ReadInTheChosenLanguage) {
  struct Case {
    const char* name;
    // Kept as a function so that the throw happens inside the loop's try block, once under each
    // language.
    std::function<void()> fail;
    const char* german;
    const char* english;
  };
  // Only the frame around a reason is translated: the system's or the JPEG library's own words
  // stand unchanged in both columns.
  const Case cases[] = {
      {"Read", [] { throw EReadError(); }, "Stream-Lesefehler", "Stream read error"},
      {"WriteWithReason", [] { throw EWriteError(ENOSPC); }, "Stream-Schreibfehler (No space left on device)",
       "Stream write error (No space left on device)"},
      {"Open", [] { throw EFOpenError("a.jpg", "Permission denied"); },
       "Datei a.jpg kann nicht geöffnet werden. Permission denied", "Cannot open file a.jpg. Permission denied"},
      {"Create", [] { throw EFCreateError("out/a.jpg", "Permission denied"); },
       "Datei \"out/a.jpg\" kann nicht erstellt werden. Permission denied",
       "Cannot create file \"out/a.jpg\". Permission denied"},
      {"InvalidBitmap", [] { throw EInvalidGraphic(); }, "Bitmap ist ungültig", "Bitmap image is not valid"},
      {"PixelFormat", [] { Bitmap().SetPixelFormat(TPixelFormat::pfCustom); }, "Ungültiges Pixel-Format",
       "Invalid pixel format"},
      {"ScanLine",
       [] {
         Bitmap bitmap;
         bitmap.SetSize(2, 2);
         // Two rows have the indices 0 and 1, so 2 is the first index out of range.
         bitmap.ScanLine(2);
       },
       "Bereichsüberschreitung bei Zeilenindex", "Scan line index out of range"},
      {"OutOfResources", [] { throw EOutOfResources(); }, "Systemressourcen erschöpft.", "Out of system resources."},
      {"OutOfMemory", [] { throw EOutOfMemory(); }, "Zu wenig Arbeitsspeicher", "Out of memory"},
      {"ZeroDivide", [] { throw EZeroDivide(); }, "Gleitkommadivision durch Null", "Floating point division by zero"},
      {"JpegWithTheLibrarysWords", [] { throw EJPEG(53, "Not a JPEG file: starts with 0x74 0x68"); },
       "JPEG-Fehler #53 (Not a JPEG file: starts with 0x74 0x68)",
       "JPEG error #53 (Not a JPEG file: starts with 0x74 0x68)"},
      {"JpegWithoutWords", [] { throw EJPEG(42); }, "JPEG-Fehler #42", "JPEG error #42"},
  };
  const TLanguage before = MessageLanguage();
  for (const TLanguage language : {TLanguage::lgGerman, TLanguage::lgEnglish}) {
    SetMessageLanguage(language);
    for (const Case& c : cases) {
      try {
        c.fail();
        // Records the failure without leaving the loop, so the remaining cases still run.
        ADD_FAILURE() << c.name << ": nothing thrown";
      } catch (const Exception& error) {
        // The std::string makes this a comparison of characters; two const char* would be compared
        // by address.
        EXPECT_EQ(std::string(error.what()), language == TLanguage::lgGerman ? c.german : c.english) << c.name;
      }
    }
  }
  SetMessageLanguage(before);
}

TEST(PlatformMessages, SystemErrorHasItsCodeAndText) {
  const TLanguage before = MessageLanguage();
  SetMessageLanguage(TLanguage::lgEnglish);
  // The number is spelled out, but the description comes from SystemErrorText, since its wording
  // depends on the system.
  EXPECT_EQ(std::string(EOSError(ENOENT).what()), "System Error.  Code: 2.\n" + SystemErrorText(ENOENT));
  SetMessageLanguage(TLanguage::lgGerman);
  EXPECT_EQ(std::string(EOSError(ENOENT).what()), "Systemfehler.  Code: 2.\n" + SystemErrorText(ENOENT));
  SetMessageLanguage(before);
}

}  // namespace
}  // namespace quorvel

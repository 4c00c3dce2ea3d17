// The settings file read without Qt (core/settings_file.h) against QSettings
// itself, the writer and reader of the file: whatever QSettings writes, and
// INI text as people edit it, reads as QSettings reads it.

#include <gtest/gtest.h>

#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <string>

#include "core/settings_file.h"
#include "ui/preset_store.h"

namespace quorvel {

inline void PrintTo(const TStoredGroup& group, std::ostream* out) {
  *out << "[" << group.name << "]";
  for (const TStoredValue& value : group.values) *out << " " << value.name << "=" << value.text.value_or("(no text)");
}

namespace {

// The groups below parent of the INI text as the window reads them through
// QSettings (StoredGroupsOf). The text goes to a file of a new name each
// time, since QSettings shares what it read of a file, and the values
// written to it, within the process.
std::vector<TStoredGroup> AsQSettingsReadsIt(const std::string& text, const QString& parent) {
  static int files = 0;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("read%1.ini").arg(++files));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.close();
  QSettings settings(path, QSettings::IniFormat);
  return ui::StoredGroupsOf(settings, parent);
}

std::string FileText(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll().toStdString();
}

class SettingsFile : public testing::Test {
 protected:
  QString Path() const { return temp_.filePath(QStringLiteral("quorvel.ini")); }
  QTemporaryDir temp_;
};

// Names and texts that QSettings must escape or quote, written by QSettings.
TEST_F(SettingsFile, ReadsWhatQSettingsWrites) {
  const QString names[] = {
      QStringLiteral("web"), QStringLiteral("My holiday"), QStringLiteral("Été à Paris"), QStringLiteral("日本 🌸"),
      QStringLiteral("a=b;c[d]\"e\""), QStringLiteral("100%"), QStringLiteral("%U0041"), QStringLiteral("General"),
  };
  const QString texts[] = {
      QStringLiteral("82"), QStringLiteral(""), QStringLiteral(" lead and trail "), QStringLiteral("jpeg,png"),
      QStringLiteral("a;b=c"), QStringLiteral("quote \" and \\ back"), QStringLiteral("tab\tline\nend\r"),
      QStringLiteral("\x01\x1f" "0f"), QStringLiteral("Ünïcödé 日本語 🌸"), QStringLiteral("@at"),
      QStringLiteral("@@two"), QStringLiteral("{date}/{n}.jpg"), QStringLiteral("C:\\Users\\anna\\Small"),
  };
  {
    QSettings settings(Path(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("TQuorvelMainForm/TrackBar1_Position"), QStringLiteral("85"));
    settings.setValue(QStringLiteral("Presets/web/Deeper/Below"), QStringLiteral("not its own"));
    int n = 0;
    for (const QString& name : names) {
      for (const QString& text : texts) settings.setValue(QStringLiteral("Presets/") + name + "/Value" + QString::number(n++), text);
    }
    settings.setValue(QStringLiteral("Presets/web/List"), QStringList{QStringLiteral("png"), QStringLiteral(" bmp")});
    settings.setValue(QStringLiteral("Presets/web/Number"), 42);
    settings.setValue(QStringLiteral("Presets/web/Rectangle"), QRect(1, 2, 3, 4));
    settings.setValue(QStringLiteral("Presets/web/Nothing"), QVariant());
    settings.setValue(QStringLiteral("Presets/web/Bytes"), QByteArray("\x00\xff", 2));
  }
  const std::string text = FileText(Path());
  const std::vector<TStoredGroup> expected = AsQSettingsReadsIt(text, QStringLiteral("Presets"));
  ASSERT_EQ(expected.size(), std::size(names));
  const std::vector<TStoredGroup> read = StoredGroupsInIniText(text, "Presets");
  EXPECT_EQ(read, expected) << text;
  const auto web = std::find_if(read.begin(), read.end(), [](const TStoredGroup& g) { return g.name == "web"; });
  ASSERT_NE(web, read.end());
  EXPECT_EQ(web->values.front(), (TStoredValue{"Bytes", std::nullopt})) << "a value of another type is no text";
}

// INI text as people write it by hand, and what QSettings makes of it.
TEST_F(SettingsFile, ReadsEditedTextAsQSettingsDoes) {
  const char* const cases[] = {
      "[Presets]\nweb\\Quality=82\n",
      "\xEF\xBB\xBF[Presets]\r\nweb\\Quality = 82 \r\nweb\\Place=beside\r\n",
      // Comments, blank lines, lines without '='.
      "; a comment\n\n[Presets]\n  ; another\nweb\\Quality=82 ; not its text\njunk line\nweb\\Metadata=none\n",
      // A section named by its group path, one given twice, and the later
      // of two equal keys.
      "[Presets\\web]\nQuality=70\n[Presets]\nweb\\Quality=75\nweb\\Quality=80\n[Other]\nx=1\n[Presets]\nphone\\Quality=60\n",
      // Quotes, lists, escapes, continued lines.
      "[Presets]\na\\q=\"a,b;c\"\na\\l=png, bmp ,\"tiff \"\na\\e=\\x41\\101\\t\\q\\\nz\na\\s=  spaced   \na\\m=\"multi\nline\"\n",
      // QSettings' other types, and texts that only look like them.
      "[Presets]\nb\\v=@Variant(\\0\\0\\0\\x2)\nb\\i=@Invalid()\nb\\r=@Rect(1 2 3 4)\nb\\r3=@Rect(1 2 3)\nb\\s=@String(abc)\n"
      "b\\at=@@x\nb\\a=@x\nb\\la=a, @b\nb\\lat=a, @@b\nb\\ba=@ByteArray(xy)\n",
      // Escaped names, case kept apart (not on Windows, whose QSettings
      // reads INI files without case, as the registry it keeps the settings
      // in; the file is the store elsewhere).
#if !defined(_WIN32)
      "[Presets]\n%C9t%E9\\x=1\n%U65E5%U672C\\x=2\nWeb\\x=3\nweb\\x=4\n%zz\\x=5\n[presets]\nweb\\x=6\n",
#endif
      "[Presets]\n%C9t%E9\\x=1\n%U65E5%U672C\\x=2\n%zz\\x=5\n",
      // The top level holds no group's values: QSettings reads it only
      // where it is asked for its own groups.
      "Presets\\top\\x=1\n[General]\nPresets\\gen\\x=2\n[%General]\nPresets\\no\\x=3\n",
      "[Presets]\n\\x=1\nweb=2\nweb\\deeper\\x=3\n",
      "[Presets",
      "",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StoredGroupsInIniText(text, "Presets"), AsQSettingsReadsIt(text, QStringLiteral("Presets")));
  }
}

}  // namespace
}  // namespace quorvel

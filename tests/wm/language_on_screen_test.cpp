// The desktop program's question under the user's locale, as the X server
// shows it: its caption read from the server, its Yes button pressed by the
// mnemonic its text gives ("&Yes": Alt+Y, "&Ja": Alt+J).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "program_on_screen.h"
#include "run_outputs.h"
#include "ui_fixture.h"
#include "x_server.h"

namespace quorvel::ui {
namespace {

using LanguageOnScreen = MainFormFixture;

TEST_F(LanguageOnScreen, TheQuestionFollowsLang) {
  struct Case {
    const char* lang;
    const char* caption;
    const char* yesKey;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "Confirm", "alt+y"},
      {"de_DE.UTF-8", "Bestätigung", "alt+j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const QString folder = temp_.filePath(QString::fromLatin1(c.lang));
    WriteNestedPictures(folder, 1);
    // LANG alone says: LC_ALL and LC_MESSAGES, which would win, are taken out.
    TProgramOnScreen program(temp_.filePath(QStringLiteral("config")), {folder},
                             {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", c.lang}});
    const auto window = program.Window(QStringLiteral("Quorvel"));
    ASSERT_TRUE(window) << "the window did not show";
    const auto question = program.Convert(*window);
    ASSERT_TRUE(question) << "no question on the screen";
    EXPECT_EQ(WindowTitle(*question), QString::fromUtf8(c.caption));
    EXPECT_TRUE(program.Answer(*question, QString::fromLatin1(c.yesKey))) << c.yesKey << " did not answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/downsampeled/p0.jpg")); }, 30000))
        << c.yesKey << " did not answer Yes";
    EXPECT_TRUE(program.Close(*window));
  }
}

}  // namespace
}  // namespace quorvel::ui

/*
 * Drives the integer box with simulated key presses and pastes, then checks both the text it shows
 * and the number it reads as. The two can differ: typing is filtered key by key, while pasted text
 * goes in whole, and text that is no int reads as 0. The error box's punctuation rule is checked
 * on plain strings. The last tests start the main form through its fixture and check that the
 * label beside a box shows just while that box reads 0.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <climits>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

// One row: the box holds initialText with the caret after that many characters, typed is keyed in,
// and text and value are then compared separately.
struct TypingCase {
  const char* name;
  const char* initialText;
  int caret;
  const char* typed;
  const char* wantText;
  int wantValue;
};
// A refused key leaves the text as it was, and the keys after it still count: "a1 b2+." ends as
// "12". The range is not enforced while typing: 2147483648, one above INT_MAX, stays in the box
// but reads 0.
const TypingCase kTypingCases[] = {
    {"DigitsAccepted", "", 0, "123", "123", 123},
    {"OtherPrintablesRefused", "", 0, "a1 b2+.", "12", 12},
    {"MinusAtStartAccepted", "", 0, "-42", "-42", -42},
    {"MinusBeforeDigitsAccepted", "5", 0, "-", "-5", -5},
    {"MinusAfterFirstCharacterRefused", "5", 1, "-", "5", 5},
    {"SecondMinusRefused", "-", 1, "-", "-", 0},
    {"LoneMinusReadsZero", "", 0, "-", "-", 0},
    {"LargestValue", "", 0, "2147483647", "2147483647", INT_MAX},
    {"SmallestValue", "", 0, "-2147483648", "-2147483648", INT_MIN},
    {"OutOfRangeReadsZero", "", 0, "2147483648", "2147483648", 0},
    {"LeadingZerosRead", "", 0, "007", "007", 7},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TypingCase; without it a failure would print the struct's raw bytes.
void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

class IntegerBoxTyping : public testing::TestWithParam<TypingCase> {};

TEST_P(IntegerBoxTyping, FollowsTheTypingRules) {
  const TypingCase& c = GetParam();
  TIntegerEdit box;
  box.setText(QString::fromLatin1(c.initialText));
  // Must follow setText, which moves the caret to the end.
  box.setCursorPosition(c.caret);
  QTest::keyClicks(&box, QString::fromLatin1(c.typed));
  EXPECT_EQ(box.text(), QString::fromLatin1(c.wantText));
  EXPECT_EQ(box.Value(), c.wantValue);
}

INSTANTIATE_TEST_SUITE_P(Rules, IntegerBoxTyping, testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntegerBox, EnterIsSwallowed) {
  QWidget parent;
  auto* box = new TIntegerEdit(&parent);
  // Qt passes a key press that a widget ignores on to its parent, so a filter on the parent sees
  // just the keys the box let through. Returning false lets events go on.
  struct KeyCounter : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) ++keys;
      return false;
    }
  } counter;
  parent.installEventFilter(&counter);
  QSignalSpy returnPressed(box, &QLineEdit::returnPressed);
  box->setText(QStringLiteral("12"));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClick(box, Qt::Key_Enter);
  EXPECT_EQ(box->text(), QStringLiteral("12"));
  EXPECT_EQ(returnPressed.count(), 0);
  EXPECT_EQ(counter.keys, 0) << "Enter reached the window";
}

// Typed key by key, the same characters would leave "-12".
TEST(IntegerBox, PasteIsNotFiltered) {
  TIntegerEdit box;
  QGuiApplication::clipboard()->setText(QStringLiteral("-1a2"));
  box.selectAll();
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.text(), QStringLiteral("-1a2"));
  EXPECT_EQ(box.Value(), 0);
}

TEST(IntegerBox, SettingTheSameValueIsNoChange) {
  TIntegerEdit box;
  QSignalSpy changed(&box, &QLineEdit::textChanged);
  box.SetValue(0);
  EXPECT_EQ(changed.count(), 0);
  box.SetValue(-3);
  // The spy counts from its creation, so this is the total of both calls.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(box.text(), QStringLiteral("-3"));
}

// The stop is added when the last character's code is above that of '.' (46): '2' is 50 and gets
// one, '!' is 33 and does not. Empty text stays empty.
TEST(ErrorBox, AppendsAFullStopAfterCharactersSortingAfterIt) {
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Stream-Lesefehler")), QStringLiteral("Stream-Lesefehler."));
  EXPECT_EQ(ErrorBoxText(QStringLiteral("JPEG-Fehler #42")), QStringLiteral("JPEG-Fehler #42."));
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Systemressourcen erschöpft.")), QStringLiteral("Systemressourcen erschöpft."));
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Ende!")), QStringLiteral("Ende!"));  // '!' sorts before '.'
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Wie?")), QStringLiteral("Wie?."));  // '?' sorts after it
  EXPECT_EQ(ErrorBoxText(QString()), QString());
}

using LabelToggle = MainFormFixture;

TEST_F(LabelToggle, WidthBoxClearedTypedAndDeleted) {
  TQuorvelMainForm& form = Start();
  EXPECT_TRUE(form.widthAutoLabel->isVisible());
  form.widthBox->selectAll();
  QTest::keyClick(form.widthBox, Qt::Key_Backspace);
  EXPECT_EQ(form.widthBox->text(), QString());
  EXPECT_TRUE(form.widthAutoLabel->isVisible());
  QTest::keyClicks(form.widthBox, QStringLiteral("5"));
  EXPECT_FALSE(form.widthAutoLabel->isVisible());
  QTest::keyClick(form.widthBox, Qt::Key_Backspace);
  EXPECT_TRUE(form.widthAutoLabel->isVisible());
}

TEST_F(LabelToggle, LoneMinusInHeightBoxShowsAuto) {
  TQuorvelMainForm& form = Start();
  form.heightBox->setText(QStringLiteral("8"));
  EXPECT_FALSE(form.heightAutoLabel->isVisible());
  form.heightBox->selectAll();
  // Typing replaces the selected 8, so the minus lands at the start, where it is accepted.
  QTest::keyClicks(form.heightBox, QStringLiteral("-"));
  EXPECT_EQ(form.heightBox->text(), QStringLiteral("-"));
  EXPECT_TRUE(form.heightAutoLabel->isVisible());
  QTest::keyClicks(form.heightBox, QStringLiteral("3"));
  EXPECT_FALSE(form.heightAutoLabel->isVisible()) << "-3 is not 0";
}

TEST_F(LabelToggle, PastedLettersInThresholdBoxShowAllImages) {
  TQuorvelMainForm& form = Start();
  QTest::keyClicks(form.thresholdBox, QStringLiteral("7"));
  EXPECT_FALSE(form.allImagesLabel->isVisible());
  QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
  form.thresholdBox->selectAll();
  QTest::keyClick(form.thresholdBox, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form.thresholdBox->text(), QStringLiteral("abc"));
  EXPECT_EQ(form.ReadSettings().SizeThreshold, 0);
  EXPECT_TRUE(form.allImagesLabel->isVisible());
}

}  // namespace
}  // namespace quorvel::ui

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include "ui/options_dialog.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

using OptionsDialog = MainFormFixture;

// The dialog the button opened: one closed before may not be deleted yet.
TOptionsDialog* OpenOptions(TQuorvelMainForm& form) {
  QTest::mouseClick(form.optionsButton, Qt::LeftButton);
  for (TOptionsDialog* dialog : form.findChildren<TOptionsDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// OK keeps what was chosen, with the window's other values; Cancel and Esc
// leave the choices as they were.
TEST_F(OptionsDialog, OkStoresTheChoiceAndCancelLeavesIt) {
  TQuorvelMainForm& form = Start();
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isModal());
  auto* keepTree = dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"));
  ASSERT_NE(keepTree, nullptr);
  EXPECT_FALSE(keepTree->isChecked()) << "one flat folder at first";
  QTest::keyClick(keepTree, Qt::Key_Space);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(form.runChoices->KeepTree()) << "Esc cancels";

  dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  keepTree = dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"));
  EXPECT_FALSE(keepTree->isChecked());
  keepTree->click();
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(form.runChoices->KeepTree());
  EXPECT_TRUE(form.runChoices->RunOptions().keepTree);
  EXPECT_TRUE(form.runChoices->RunOptions().keepGoing) << "the window's run always keeps going";

  TQuorvelMainForm& again = Restart();
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/RunOptions_KeepTree")).toString(), QStringLiteral("1"));
  EXPECT_TRUE(again.runChoices->KeepTree());
  dialog = OpenOptions(again);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"))->isChecked());
  dialog->reject();
}

}  // namespace
}  // namespace quorvel::ui

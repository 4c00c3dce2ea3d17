// The window's platform texts under a locale that is not German: the
// platform's English words (the suite itself runs under a German locale,
// whose texts the other tests hold).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "ui/language.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

class InEnglish : public MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    before_ = MessageLanguage();
    UseLanguage(TLanguage::lgEnglish);
  }
  void TearDown() override {
    MainFormFixture::TearDown();
    UseLanguage(before_);
  }
  TLanguage before_ = TLanguage::lgGerman;
};

TEST_F(InEnglish, TheQuestionSaysConfirmYesAndNo) {
  const QString folder = temp_.filePath(QStringLiteral("pictures"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(folder + QStringLiteral("/a.jpg"), "JPG"));
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder));
  ASSERT_TRUE(ConvertToTheEnd(form, QStringLiteral("&Yes")));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, QStringLiteral("Confirm"));
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Do you want to convert 1 pictures?"));
  EXPECT_EQ(boxes_[0].buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
  EXPECT_EQ(boxes_[0].defaultButton, QStringLiteral("&Yes"));
  EXPECT_EQ(boxes_[0].escapeButton, QStringLiteral("&No"));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/downsampeled/a.jpg"))) << "Yes converts";
}

TEST_F(InEnglish, TheSettingsStoresMessagesAreEnglish) {
  {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("TQuorvelMainForm/Flags"), QPoint(1, 2));
  }
  OpenSettings();
  Start();
  Stop();
  // A file where the store's folder should be: nothing can be created there.
  QDir(temp_.filePath(QStringLiteral("config"))).removeRecursively();
  QFile blocker(temp_.filePath(QStringLiteral("config")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  OpenSettings();
  Start();
  Stop();
  ASSERT_GE(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Invalid data type for 'Flags'"));
  EXPECT_EQ(boxes_[1].text, QStringLiteral("Failed to create key TQuorvelMainForm."));
}

}  // namespace
}  // namespace quorvel::ui

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSet>

#include <stdexcept>
#include <string>
#include <vector>

#include "convert/picture_formats.h"
#include "ui/form_storage.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

const QString kSection = QStringLiteral("TQuorvelMainForm/");

// The formats this build reads, as --formats names them: a build without
// libheif, libwebp and libtiff reads JPEG, PNG and bitmap files.
#if QUORVEL_FORMAT_LIBRARIES
const char* const kFormatsRead = "jpeg,heic,avif,png,webp,tiff,bmp";
#else
const char* const kFormatsRead = "jpeg,png,bmp";
#endif

class SettingsStore : public MainFormFixture {
 protected:
  void Preset(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    for (const auto& [name, value] : values) preset.setValue(kSection + QString::fromLatin1(name), value);
    preset.sync();
    OpenSettings();
  }
  QString StoredText(const QString& name) { return Stored().value(kSection + name).toString(); }
};

// The designed fifteen values, and the run's choices of the Options dialog
// after them.
TEST_F(SettingsStore, FirstStartUsesTheDefaultsAndCloseWritesTheValues) {
  TQuorvelMainForm& form = Start();
  EXPECT_TRUE(QFileInfo::exists(SettingsPath())) << "the key exists right after start-up";
  EXPECT_EQ(form.pos(), QPoint(261, 126));
  EXPECT_EQ(form.qualitySlider->value(), 100);
  EXPECT_EQ(form.sizeSlider->value(), 100);
  EXPECT_EQ(form.widthBox->text(), QStringLiteral("0"));
  EXPECT_EQ(form.heightBox->text(), QStringLiteral("0"));
  EXPECT_EQ(form.thresholdBox->text(), QStringLiteral("0"));
  EXPECT_TRUE(boxes_.empty());
  const QRect frame = form.frameGeometry();
  const QString normPos = QStringLiteral("261,126,%1,%2").arg(261 + frame.width()).arg(126 + frame.height());
  Stop();

  QSettings stored = Stored();
  stored.beginGroup(QStringLiteral("TQuorvelMainForm"));
  const QString suffix = TFormStorage::ScreenSuffix();
  const QStringList names = stored.childKeys();
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
            (QSet<QString>{"FormVersion", "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos" + suffix, "MinMaxPos",
                           "NormPos" + suffix, "NormPos", "Visible", "ShellTreeView1_Root", "JvIntegerEdit1_Value",
                           "JvIntegerEdit2_Value", "TrackBar1_Position", "TrackBar2_Position",
                           "JvIntegerEdit3_Value", "RunOptions_Metadata", "RunOptions_KeepTree",
                           "RunOptions_KeepDates", "RunOptions_FitInsideBox", "RunOptions_IntoOtherFolder",
                           "RunOptions_OtherFolder", "RunOptions_Formats"}));
  for (const QString& name : names) {
    EXPECT_EQ(stored.value(name).typeId(), QMetaType::QString) << name.toStdString();
  }
  EXPECT_EQ(stored.value("FormVersion").toString(), "0");
  EXPECT_EQ(stored.value("ShowCmd").toString(), "1");
  EXPECT_EQ(stored.value("PixelsPerInch").toString(), "96");
  EXPECT_EQ(stored.value("NormPos").toString(), normPos) << "the whole window's rectangle";
  EXPECT_EQ(stored.value("NormPos" + suffix).toString(), normPos);
  EXPECT_EQ(stored.value("Visible").toString(), "0");
  EXPECT_EQ(stored.value("ShellTreeView1_Root").toString(), "rfDesktop");
  EXPECT_EQ(stored.value("TrackBar1_Position").toString(), "100");
  EXPECT_EQ(stored.value("JvIntegerEdit3_Value").toString(), "0");
  EXPECT_EQ(stored.value("RunOptions_Metadata").toString(), "photo");
  EXPECT_EQ(stored.value("RunOptions_KeepTree").toString(), "0") << "one flat folder, as before";
  EXPECT_EQ(stored.value("RunOptions_KeepDates").toString(), "1");
  EXPECT_EQ(stored.value("RunOptions_FitInsideBox").toString(), "0") << "stretched to the box, as before";
  EXPECT_EQ(stored.value("RunOptions_IntoOtherFolder").toString(), "0");
  EXPECT_EQ(stored.value("RunOptions_OtherFolder").toString(), "");
  EXPECT_EQ(stored.value("RunOptions_Formats").toString(), QString::fromLatin1(kFormatsRead)) << "every format read";
}

// The formats as stored reach the run and are saved again as the names
// --formats takes, in the table's order. Names this build does not read
// are dropped (a file from a build with more libraries still starts); a
// value that leaves no format, or is no text, gives every format read.
TEST_F(SettingsStore, StoredFormatsReachTheRunAndFallBackToAll) {
  struct Case {
    const char* name;
    QVariant stored;
    const char* formats;  // as saved again
  };
  const Case cases[] = {
      {"One", "png", "png"},
      {"TableOrder", "bmp,jpeg", "jpeg,bmp"},
      // An INI file gives an unquoted "png, bmp" as a list.
      {"ListWithSpaces", QStringList{"png", " bmp"}, "png,bmp"},
      {"UnknownAndUnreadIgnored", "xcf,png,gif", "png"},
#if QUORVEL_FORMAT_LIBRARIES
      {"FromAFullBuild", "heic,png", "heic,png"},
#else
      {"FromAFullBuild", "heic,png", "png"},
#endif
      {"NoneRead", "gif,raw", kFormatsRead},
      {"Empty", "", kFormatsRead},
      {"NotAText", QRect(1, 2, 3, 4), kFormatsRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Preset({{"RunOptions_Formats", c.stored}});
    TQuorvelMainForm& form = Start();
    TFormatSet expected = 0;
    for (const QString& name : QString::fromLatin1(c.formats).split(QLatin1Char(','))) {
      expected |= FormatSetOf(*PictureFormatNamed(name.toStdString()));
    }
    EXPECT_EQ(form.runChoices->RunOptions().formats, expected);
    Stop();
    EXPECT_EQ(StoredText(QStringLiteral("RunOptions_Formats")), QString::fromLatin1(c.formats));
  }
}

// The fit and the other folder as stored reach the run: the settings it
// reads and its output folder.
TEST_F(SettingsStore, StoredFitAndOtherFolderReachTheRun) {
  struct Case {
    const char* fit;
    const char* into;
    const char* folder;
    bool fitInsideBox;
    const char* outputFolder;
  };
  const Case cases[] = {
      {"1", "1", " /srv/small ", true, "/srv/small"},
      {"abc", "0", "/srv/small", false, ""},
      {"0", "1", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fit) + " " + c.into + " " + c.folder);
    Preset({{"RunOptions_FitInsideBox", c.fit}, {"RunOptions_IntoOtherFolder", c.into},
            {"RunOptions_OtherFolder", c.folder}});
    TQuorvelMainForm& form = Start();
    EXPECT_EQ(form.ReadSettings().FitInsideBox, c.fitInsideBox);
    EXPECT_EQ(QString::fromStdString(form.runChoices->RunOptions().outputFolder), Shown(c.outputFolder));
    Stop();
  }
}

// A choice is "0" or "1"; a text that is no number keeps the default.
TEST_F(SettingsStore, StoredChoicesAreRestored) {
  struct Case {
    const char* name;
    const char* text;
    bool keepTree;
    bool keepDates;
  };
  const Case cases[] = {
      {"RunOptions_KeepTree", "1", true, true},
      {"RunOptions_KeepTree", " 0 ", false, true},
      {"RunOptions_KeepTree", "abc", false, true},
      {"RunOptions_KeepDates", "0", false, false},
      {"RunOptions_KeepDates", "abc", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    Preset({{c.name, c.text}});
    const TRunOptions options = Start().runChoices->RunOptions();
    EXPECT_EQ(options.keepTree, c.keepTree);
    EXPECT_EQ(options.keepDates, c.keepDates);
    Stop();
  }
}

// The metadata policy's stored value is restored, used by the run and saved
// again, and a name that is none keeps the default.
TEST_F(SettingsStore, MetadataPolicyIsRestoredUsedAndSavedAgain) {
  Preset({{"RunOptions_Metadata", "all"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.runChoices->RunOptions().metadata, TMetadataPolicy::mpAll);
  EXPECT_TRUE(form.runChoices->RunOptions().keepDates);
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("RunOptions_Metadata")), QStringLiteral("all"));
  Preset({{"RunOptions_Metadata", "gps"}});
  EXPECT_EQ(Start().runChoices->RunOptions().metadata, TMetadataPolicy::mpPhoto);
}

TEST_F(SettingsStore, ChangedValuesAndPositionSurviveARestart) {
  TQuorvelMainForm& first = Start();
  first.qualitySlider->setValue(40);
  QTest::keyClicks(first.thresholdBox, QStringLiteral("64"));  // "064"
  first.heightBox->setText(QStringLiteral("-480"));
  first.move(50, 60);
  TQuorvelMainForm& second = Restart();
  EXPECT_EQ(second.qualitySlider->value(), 40);
  EXPECT_EQ(second.sizeSlider->value(), 100);
  EXPECT_EQ(second.thresholdBox->text(), QStringLiteral("64"));
  EXPECT_FALSE(second.allImagesLabel->isVisible());
  EXPECT_EQ(second.heightBox->Value(), -480);
  EXPECT_EQ(second.pos(), QPoint(50, 60));
}

TEST_F(SettingsStore, RestoredValuesFollowTheControlsRules) {
  Preset({{"TrackBar1_Position", "150"},
          {"TrackBar2_Position", "abc"},
          {"JvIntegerEdit1_Value", " 12 "},
          {"JvIntegerEdit2_Value", "99999999999"},
          {"JvIntegerEdit3_Value", "640"},
          {"ShellTreeView1_Root", "/no/such/folder"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.qualitySlider->value(), 100) << "clamped";
  EXPECT_EQ(form.sizeSlider->value(), 0) << "not a number";
  EXPECT_EQ(form.widthBox->text(), QStringLiteral("12"));
  EXPECT_FALSE(form.widthAutoLabel->isVisible()) << "hidden before the window shows";
  EXPECT_EQ(form.heightBox->text(), QStringLiteral("0"));
  EXPECT_EQ(form.thresholdBox->text(), QStringLiteral("640"));
  EXPECT_EQ(form.folderTree->Root(), QStringLiteral("rfDesktop")) << "an unknown folder is ignored";
  EXPECT_TRUE(boxes_.empty()) << "failures of single values are not shown";
}

TEST_F(SettingsStore, SuffixedNormalPositionWinsOverThePlainOne) {
  const QString suffix = TFormStorage::ScreenSuffix();
  Preset({{"PixelsPerInch", "96"}, {"NormPos", "300,300,810,880"}});
  Preset({{qPrintable("NormPos" + suffix), "100,50,611,659"}});
  EXPECT_EQ(Start().pos(), QPoint(100, 50));
}

TEST_F(SettingsStore, PlainNormalPositionWithTwoNumbersGivesThePosition) {
  Preset({{"NormPos", "100, 50"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.pos(), QPoint(100, 50));
  EXPECT_EQ(form.size(), QSize(510, 580));
}

TEST_F(SettingsStore, PositionOfAnotherPixelDensityIsIgnored) {
  Preset({{"PixelsPerInch", "120"}, {"NormPos", "100,50,611,659"}, {"TrackBar2_Position", "30"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.pos(), QPoint(261, 126));
  EXPECT_EQ(form.sizeSlider->value(), 30);
}

TEST_F(SettingsStore, PlacementValueOfAnotherTypeStopsTheRestoreAndNothingIsSaved) {
  Preset({{"Flags", QPoint(1, 2)}, {"NormPos", "100,50,611,659"}, {"TrackBar1_Position", "40"}});
  TQuorvelMainForm& form = Start();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Ungültiger Datentyp für 'Flags'"));
  EXPECT_EQ(boxes_[0].caption, QStringLiteral("Quorvel"));
  EXPECT_EQ(form.pos(), QPoint(261, 126));
  EXPECT_EQ(form.qualitySlider->value(), 100);
  form.qualitySlider->setValue(10);
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("TrackBar1_Position")), QStringLiteral("40"));
  EXPECT_FALSE(Stored().contains(kSection + "FormVersion"));
}

TEST_F(SettingsStore, NegativeFormVersionRestoresNothingButTheNextSaveRewrites) {
  Preset({{"FormVersion", "-1"}, {"TrackBar1_Position", "40"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.qualitySlider->value(), 100);
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("FormVersion")), QStringLiteral("0"));
  EXPECT_EQ(StoredText(QStringLiteral("TrackBar1_Position")), QStringLiteral("100"));
}

TEST_F(SettingsStore, ClosingMinimisedStartsMinimised) {
  TQuorvelMainForm& first = Start();
  const QRect frame = first.frameGeometry();
  first.showMinimized();
  QCoreApplication::processEvents();
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("ShowCmd")), QStringLiteral("2"));
  EXPECT_EQ(StoredText(QStringLiteral("NormPos")),
            QStringLiteral("261,126,%1,%2").arg(261 + frame.width()).arg(126 + frame.height()));
  OpenSettings();
  TQuorvelMainForm& second = Start();
  EXPECT_TRUE(QTest::qWaitFor([&second] { return second.isMinimized(); }, 2000));
}

TEST_F(SettingsStore, MisspeltStoredPropertyFailsLoudly) {
  TTrackBar slider;
  slider.setObjectName(QStringLiteral("TrackBar1"));
  QWidget window;
  QWidget unnamed;
  window.setObjectName(QStringLiteral("Form"));
  const auto make = [&](std::vector<TStoredProperty> properties) {
    TFormStorage store(window, *settings_, QStringLiteral("TQuorvelMainForm"), properties);
  };
  EXPECT_NO_THROW(make({{&slider, "Position"}}));
  for (const TStoredProperty& wrong : {TStoredProperty{&slider, "Positon"}, TStoredProperty{&slider, "position"},
                                       TStoredProperty{&window, "Position"}, TStoredProperty{&unnamed, "windowTitle"},
                                       TStoredProperty{nullptr, "Position"}}) {
    SCOPED_TRACE(wrong.property);
    EXPECT_THROW(make({{&slider, "Position"}, wrong}), std::logic_error);
  }
  try {
    make({{&slider, "Positon"}});
    FAIL() << "a misspelt property was accepted";
  } catch (const std::logic_error& failure) {
    EXPECT_STREQ(failure.what(), "stored property TrackBar1.Positon: no writable int, bool or text property");
  }
}

TEST_F(SettingsStore, NothingIsSavedWithoutARestore) {
  { TQuorvelMainForm neverShown(progress_, *settings_); }
  EXPECT_FALSE(Stored().contains(kSection + "FormVersion"));
}

TEST_F(SettingsStore, DestroyedWithoutClosingSavesAsVisible) {
  Start();
  form_.reset();
  EXPECT_EQ(StoredText(QStringLiteral("Visible")), QStringLiteral("1"));
}

TEST_F(SettingsStore, UnwritableStoreIsReportedAndTheWindowStillCloses) {
  // A file where the store's folder should be: nothing can be created there.
  QFile blocker(temp_.filePath(QStringLiteral("config")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  OpenSettings();
  TQuorvelMainForm& form = Start();
  EXPECT_TRUE(boxes_.empty());
  form.close();
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Erzeugung von Schlüssel TQuorvelMainForm misslungen."));
}

}  // namespace
}  // namespace quorvel::ui

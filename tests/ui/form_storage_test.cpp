#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QPoint>
#include <QRect>
#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/picture_formats.h"
#include "ui/form_storage.h"
#include "ui/window_placement.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

// The slash is the group separator of QSettings, so kSection + name addresses a key inside the
// form's group.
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
  // Writes through a QSettings of its own on the same file. It removes no key, so a second call
  // adds to what the first one stored.
  void Preset(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    for (const auto& [name, value] : values) preset.setValue(kSection + QString::fromLatin1(name), value);
    // Without this the values could reach the file as late as the destruction of preset, after
    // OpenSettings has run.
    preset.sync();
    OpenSettings();
  }
  // A missing key also gives empty text, so tests for absence use contains instead.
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
                           "RunOptions_KeepDates", "RunOptions_FitInsideBox", "RunOptions_LongEdge",
                           "RunOptions_MaxFileKilobytes", "RunOptions_IntoOtherFolder", "RunOptions_OtherFolder",
                           "RunOptions_Formats", "RunOptions_FailOnDamage", "RunOptions_NamePattern",
                           "RunOptions_Beside", "RunOptions_OptimizeHuffman", "RunOptions_Progressive",
                           "RunOptions_Subsampling", "LastFolder_Path"}));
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
  EXPECT_EQ(stored.value("RunOptions_LongEdge").toString(), "0") << "the window's size, as before";
  EXPECT_EQ(stored.value("RunOptions_MaxFileKilobytes").toString(), "0") << "no limit, as before";
  EXPECT_EQ(stored.value("RunOptions_IntoOtherFolder").toString(), "0");
  EXPECT_EQ(stored.value("RunOptions_OtherFolder").toString(), "");
  EXPECT_EQ(stored.value("RunOptions_Formats").toString(), QString::fromLatin1(kFormatsRead)) << "every format read";
  EXPECT_EQ(stored.value("RunOptions_FailOnDamage").toString(), "0") << "damaged files converted and listed";
  EXPECT_EQ(stored.value("RunOptions_NamePattern").toString(), "") << "the sources' names, as before";
  EXPECT_EQ(stored.value("RunOptions_Beside").toString(), "0");
  EXPECT_EQ(stored.value("RunOptions_OptimizeHuffman").toString(), "0") << "the stream of before";
  EXPECT_EQ(stored.value("RunOptions_Progressive").toString(), "0");
  EXPECT_EQ(stored.value("RunOptions_Subsampling").toString(), "4:2:0");
  EXPECT_EQ(stored.value("LastFolder_Path").toString(), "") << "nothing converted yet";
}

// The last folder converted comes back after a restart, selected in the
// tree; a folder only selected, or asked about and declined, does not. One
// that is gone leaves the tree as it starts, and is kept.
TEST_F(SettingsStore, TheLastFolderConvertedComesBackAfterARestart) {
  const QString converted = temp_.filePath(QStringLiteral("converted"));
  const QString declined = temp_.filePath(QStringLiteral("declined"));
  for (const QString& folder : {converted, declined}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/a.jpg"), "JPG"));
  }
  TQuorvelMainForm& first = Start();
  const QString startsAt = first.folderTree->Folder();
  ASSERT_TRUE(first.folderTree->SelectFolder(converted));
  ASSERT_TRUE(ConvertToTheEnd(first));
  ASSERT_TRUE(first.folderTree->SelectFolder(declined));
  ASSERT_TRUE(ConvertToTheEnd(first, QStringLiteral("&Nein")));
  ASSERT_TRUE(first.folderTree->SelectFolder(temp_.path()));

  TQuorvelMainForm& second = Restart();
  EXPECT_EQ(second.folderTree->Folder(), QDir::toNativeSeparators(converted));
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("LastFolder_Path")), QDir::toNativeSeparators(converted));

  ASSERT_TRUE(QDir(converted).removeRecursively());
  OpenSettings();
  EXPECT_EQ(Start().folderTree->Folder(), startsAt);
  EXPECT_EQ(boxes_.size(), 2u) << "the two questions only: no message for a folder that is gone";
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("LastFolder_Path")), QDir::toNativeSeparators(converted));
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
    EXPECT_EQ(form.ReadSettings().Formats, expected);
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
    EXPECT_EQ(form.ReadSettings().OutputFolder, c.outputFolder);
    Stop();
  }
}

// A stored long edge takes the place of the window's width and height, as
// --long-edge does; a stored size limit is kilobytes of 1000 bytes, as
// --max-size 500KB. Below 0 or no number is off.
TEST_F(SettingsStore, StoredLongEdgeAndFileSizeLimitReachTheRun) {
  struct Case {
    const char* longEdge;
    const char* kilobytes;
    std::int32_t width, height;
    bool fitInsideBox;
    std::uint64_t maxFileBytes;
  };
  const Case cases[] = {
      {"1600", "500", 1600, 1600, true, 500000},
      {"-3", "abc", 800, 0, false, 0},
      {"0", "-1", 800, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.longEdge) + " " + c.kilobytes);
    Preset({{"JvIntegerEdit1_Value", "800"}, {"RunOptions_LongEdge", c.longEdge},
            {"RunOptions_MaxFileKilobytes", c.kilobytes}});
    TQuorvelMainForm& form = Start();
    const TConversionRequest request = form.ReadSettings();
    EXPECT_EQ(request.TargetWidth, c.width);
    EXPECT_EQ(request.TargetHeight, c.height);
    EXPECT_EQ(request.FitInsideBox, c.fitInsideBox);
    EXPECT_EQ(request.MaxFileBytes, c.maxFileBytes);
    EXPECT_EQ(form.widthBox->isEnabled(), !c.fitInsideBox) << "the width box does not apply";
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
    const TConversionRequest options = Start().ReadSettings();
    EXPECT_EQ(options.KeepTree, c.keepTree);
    EXPECT_EQ(options.KeepDates, c.keepDates);
    Stop();
  }
}

// The metadata policy's stored value is restored, used by the run and saved
// again, and a name that is none keeps the default.
TEST_F(SettingsStore, MetadataPolicyIsRestoredUsedAndSavedAgain) {
  Preset({{"RunOptions_Metadata", "all"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.ReadSettings().Metadata, TMetadataPolicy::mpAll);
  EXPECT_TRUE(form.ReadSettings().KeepDates);
  Stop();
  EXPECT_EQ(StoredText(QStringLiteral("RunOptions_Metadata")), QStringLiteral("all"));
  Preset({{"RunOptions_Metadata", "gps"}});
  EXPECT_EQ(Start().ReadSettings().Metadata, TMetadataPolicy::mpPhoto);
}

TEST_F(SettingsStore, ChangedValuesAndPositionSurviveARestart) {
  TQuorvelMainForm& first = Start();
  first.qualitySlider->setValue(40);
  // The box already shows "0", so typing appends to it. The value is saved as a number, which is
  // why the second window shows "64" without the leading zero.
  QTest::keyClicks(first.thresholdBox, QStringLiteral("64"));  // "064"
  first.heightBox->setText(QStringLiteral("-480"));
  first.move(50, 60);
  // The changes above must come before this call, which saves them on closing and reads them again
  // on starting.
  TQuorvelMainForm& second = Restart();
  EXPECT_EQ(second.qualitySlider->value(), 40);
  EXPECT_EQ(second.sizeSlider->value(), 100);
  EXPECT_EQ(second.thresholdBox->text(), QStringLiteral("64"));
  EXPECT_FALSE(second.allImagesLabel->isVisible());
  EXPECT_EQ(second.heightBox->Value(), -480);
  EXPECT_EQ(second.pos(), QPoint(50, 60));
}

TEST_F(SettingsStore, RestoredValuesFollowTheControlsRules) {
  // Controls treat bad text differently from the run's choices: a slider given "abc" goes to 0,
  // not back to its default of 100. 150 is cut to 100, " 12 " loses its blanks, and 99999999999 is
  // beyond a 32-bit int (at most 2147483647), which leaves the box at 0.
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
  // The plain NormPos from the first call stays in the file, so a position of 300,300 would show
  // that the wrong key won. The key is built inside the call because qPrintable points into a
  // temporary that lives only until the end of the statement.
  Preset({{qPrintable("NormPos" + suffix), "100,50,611,659"}});
  EXPECT_EQ(Start().pos(), QPoint(100, 50));
}

// Two numbers are enough for the position; the size then stays as designed, 510 by 580. The blank
// after the comma does no harm.
TEST_F(SettingsStore, PlainNormalPositionWithTwoNumbersGivesThePosition) {
  Preset({{"NormPos", "100, 50"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.pos(), QPoint(100, 50));
  EXPECT_EQ(form.size(), QSize(510, 580));
}

// The form saves 96 as its density, so a rectangle stored at 120 is not used. Only the placement
// is dropped: the slider still gets its 30.
TEST_F(SettingsStore, PositionOfAnotherPixelDensityIsIgnored) {
  Preset({{"PixelsPerInch", "120"}, {"NormPos", "100,50,611,659"}, {"TrackBar2_Position", "30"}});
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.pos(), QPoint(261, 126));
  EXPECT_EQ(form.sizeSlider->value(), 30);
}

// A stored frame whose caption bar would lie off the screen (dragged past
// an edge, or stored on a screen that is gone) opens where the caption can
// be grabbed: its top edge on the screen, some of it across; one whose
// caption can be grabbed stays where it was.
TEST_F(SettingsStore, StoredFrameKeepsItsCaptionOnTheScreen) {
  struct Case {
    const char* name;
    const char* normPos;
  };
  const Case moved[] = {
      {"AboveTheScreen", "100,-300,611,309"},
      {"PastTheRightEdge", "790,50,1301,659"},
      {"PastTheLeftEdge", "-500,50,11,659"},
      {"BelowTheScreen", "100,780,611,1389"},
  };
  // Each close saves the position under the screen's own name, which a
  // start reads first.
  const QString normPos = "NormPos" + TFormStorage::ScreenSuffix();
  for (const Case& c : moved) {
    SCOPED_TRACE(c.name);
    Preset({{"PixelsPerInch", "96"}, {qPrintable(normPos), c.normPos}});
    TQuorvelMainForm& form = Start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    EXPECT_GE(frame.top(), screen.top()) << RectText(frame).toStdString();
    EXPECT_LE(frame.top() + 40, screen.bottom() + 1) << RectText(frame).toStdString();
    EXPECT_GE(std::min(frame.right(), screen.right()) - std::max(frame.left(), screen.left()) + 1, 40)
        << RectText(frame).toStdString();
    Stop();
  }
  Preset({{"PixelsPerInch", "96"}, {qPrintable(normPos), "-400,50,111,659"}});
  EXPECT_EQ(Start().pos(), QPoint(-400, 50)) << "over 40 pixels of the caption on the screen";
}

// A placement value that cannot be read (one of another type, as the
// MinMaxPos line of one screen once was) costs the placement only: the
// controls' values come back, the message is shown once, and the next save
// writes the value anew, so that the start after it is clean. Before, it
// stopped the restore, and since nothing is saved without a restore, every
// later start began at 100/100 until the line was taken out by hand.
TEST_F(SettingsStore, UnreadablePlacementValueKeepsTheControlValuesAndIsWrittenAnew) {
  const QString suffix = TFormStorage::ScreenSuffix();
  for (const QString& name : {QStringLiteral("FormVersion"), QStringLiteral("Flags"), QStringLiteral("ShowCmd"),
                              QStringLiteral("PixelsPerInch"), "MinMaxPos" + suffix, "NormPos" + suffix}) {
    SCOPED_TRACE(name.toStdString());
    QFile::remove(SettingsPath());
    Preset({{qPrintable(name), QPoint(1, 2)},
            {"NormPos", "100,50,611,659"},
            {"TrackBar1_Position", "85"},
            {"TrackBar2_Position", "50"}});
    boxes_.clear();
    TQuorvelMainForm& form = Start();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Ungültiger Datentyp für '" + name + "'");
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Quorvel"));
    EXPECT_EQ(form.qualitySlider->value(), 85);
    EXPECT_EQ(form.sizeSlider->value(), 50);
    Stop();
    EXPECT_EQ(Stored().value(kSection + name).typeId(), QMetaType::QString) << "written anew";
    OpenSettings();
    boxes_.clear();
    EXPECT_EQ(Start().qualitySlider->value(), 85);
    EXPECT_TRUE(boxes_.empty());
    Stop();
  }
}

// Unlike a value of the wrong type, a negative version does not block saving. The stored 40 is
// never applied, so the slider stays at 100 and closing writes that 100 over it, along with
// version 0.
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
  EXPECT_TRUE(QTest::qWaitFor([&second] { return second.isMinimized(); }, 10000));
}

TEST_F(SettingsStore, MisspeltStoredPropertyFailsLoudly) {
  TTrackBar slider;
  slider.setObjectName(QStringLiteral("TrackBar1"));
  QWidget window;
  QWidget unnamed;
  window.setObjectName(QStringLiteral("Form"));
  // The store lives only for this call. The exceptions expected below therefore have to come from
  // its constructor, which means a wrong entry is found when the form is built and not at the
  // first save.
  const auto make = [&](std::vector<TStoredProperty> properties) {
    TFormStorage store(window, *settings_, QStringLiteral("TQuorvelMainForm"), properties);
  };
  EXPECT_NO_THROW(make({{&slider, "Position"}}));
  // In turn: a misspelling, wrong case, a property the object does not have, an object without a
  // name although windowTitle is a real text property, and no object at all.
  for (const TStoredProperty& wrong : {TStoredProperty{&slider, "Positon"}, TStoredProperty{&slider, "position"},
                                       TStoredProperty{&window, "Position"}, TStoredProperty{&unnamed, "windowTitle"},
                                       TStoredProperty{nullptr, "Position"}}) {
    SCOPED_TRACE(wrong.property);
    // The wrong entry comes second, so the check has to go through the whole list and not stop at
    // a valid first one.
    EXPECT_THROW(make({{&slider, "Position"}, wrong}), std::logic_error);
  }
  // EXPECT_THROW looks only at the type, so the exception is caught by hand to compare its text,
  // which has to name both the object and the property.
  try {
    make({{&slider, "Positon"}});
    FAIL() << "a misspelt property was accepted";
  } catch (const std::logic_error& failure) {
    EXPECT_STREQ(failure.what(), "stored property TrackBar1.Positon: no writable int, bool or text property");
  }
}

// The inner block destroys the form before the file is read. A form that never restored holds only
// its designed values, and saving those would replace the user's.
TEST_F(SettingsStore, NothingIsSavedWithoutARestore) {
  { TQuorvelMainForm neverShown(progress_, *settings_); }
  EXPECT_FALSE(Stored().contains(kSection + "FormVersion"));
}

TEST_F(SettingsStore, DestroyedWithoutClosingSavesAsVisible) {
  Start();
  // Skips closing, so the window is still visible when its destruction saves the values.
  form_.reset();
  EXPECT_EQ(StoredText(QStringLiteral("Visible")), QStringLiteral("1"));
}

TEST_F(SettingsStore, UnwritableStoreIsReportedAndTheWindowStillCloses) {
  // A file where the store's folder should be: nothing can be created there.
  QFile blocker(temp_.filePath(QStringLiteral("config")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Opened only after the blocking file exists, so the settings meet the obstacle from the start.
  OpenSettings();
  TQuorvelMainForm& form = Start();
  EXPECT_TRUE(boxes_.empty());
  // Closed directly instead of through Stop, so the form can still be asked whether it is visible.
  // Start-up stays silent, and the failure is reported once, on closing, without keeping the
  // window open.
  form.close();
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Erzeugung von Schlüssel TQuorvelMainForm misslungen."));
}

}  // namespace
}  // namespace quorvel::ui

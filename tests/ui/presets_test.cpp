// The main window's presets: the list, saving the window's values as one,
// renaming and deleting, what the settings store keeps, and a preset saved
// in the window used by quorvel-batch --preset.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include "run_outputs.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

class WindowPresets : public MainFormFixture {
 protected:
  static QStringList Items(const TQuorvelMainForm& form) {
    QStringList items;
    for (int i = 0; i < form.presetList->count(); ++i) items << form.presetList->itemText(i);
    return items;
  }
  // Chooses the preset named so as a user does: opens the list, goes to
  // its name and presses Enter.
  static void Choose(TQuorvelMainForm& form, const QString& name) {
    const int index = form.presetList->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    QTest::mouseClick(form.presetList, Qt::LeftButton);
    QAbstractItemView* view = form.presetList->view();
    ASSERT_TRUE(view->isVisible());
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
    ASSERT_EQ(form.presetList->currentText(), name);
  }
  // Clicks the preset button, then action in the menu it opens; false when
  // the action cannot be clicked.
  static bool ClickInMenu(TQuorvelMainForm& form, QAction* action) {
    QTest::mouseClick(form.presetButton, Qt::LeftButton);
    if (!form.presetMenu->isVisible()) return false;
    const bool can = action->isEnabled() && action->isVisible();
    if (can) QTest::mouseClick(form.presetMenu, Qt::LeftButton, {}, form.presetMenu->actionGeometry(action).center());
    form.presetMenu->close();
    return can;
  }
  // Saves the window's values as the preset name through the menu.
  void SaveAs(TQuorvelMainForm& form, const QString& name) {
    textAnswers_.push_back(name);
    ASSERT_TRUE(ClickInMenu(form, form.saveAsPresetAction));
  }
  QString StoredPresetValue(const QString& preset, const QString& value) const {
    return Stored().value(QStringLiteral("Presets/") + preset + QLatin1Char('/') + value).toString();
  }
};

// The built-in presets are listed; choosing one sets the window's values and
// the Options' choices; a value changed afterwards makes the window's values
// no preset, and changed back, that preset again.
TEST_F(WindowPresets, ChoosingABuiltInPresetSetsTheWindowAndTheListFollowsTheValues) {
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(Items(form), (QStringList{"Custom", "e-mail", "web", "phone", "archive"}));
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("Custom")) << "the first start is no preset";
  form.widthBox->setText(QStringLiteral("640"));
  Choose(form, QStringLiteral("web"));
  EXPECT_EQ(form.qualitySlider->value(), 82);
  EXPECT_EQ(form.widthBox->Value(), 0);
  EXPECT_FALSE(form.widthBox->isEnabled()) << "the long edge takes the width's place";
  const TConversionRequest request = form.ReadSettings();
  EXPECT_EQ(request.Quality, 82);
  EXPECT_EQ(request.TargetWidth, 2048);
  EXPECT_EQ(request.TargetHeight, 2048);
  EXPECT_TRUE(request.FitInsideBox);
  EXPECT_EQ(request.JpegCoding, (TJpegCoding{true, true, TChromaSubsampling::cs420}));
  EXPECT_EQ(request.Metadata, TMetadataPolicy::mpPhoto);

  form.qualitySlider->setValue(81);
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("Custom"));
  form.qualitySlider->setValue(82);
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("web"));
  form.runChoices->SetProgressive(false);
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("Custom")) << "an Options choice counts too";

  Choose(form, QStringLiteral("archive"));
  EXPECT_EQ(form.qualitySlider->value(), 92);
  EXPECT_EQ(form.sizeSlider->value(), 100);
  EXPECT_TRUE(form.widthBox->isEnabled());
  EXPECT_EQ(form.ReadSettings().Metadata, TMetadataPolicy::mpAll);
  EXPECT_TRUE(form.ReadSettings().KeepTree);
}

// "Save as preset…" keeps the window's values in the group Presets of the
// settings file, as the values of every other choice are kept; the list
// shows it, and after a restart the window's values are that preset again.
TEST_F(WindowPresets, SavedPresetIsKeptInTheSettingsFileAndComesBack) {
  TQuorvelMainForm& form = Start();
  form.qualitySlider->setValue(70);
  form.sizeSlider->setValue(50);
  form.runChoices->SetNamePattern(QStringLiteral("{name}, small.jpg"));
  form.runChoices->SetOptimizeHuffman(true);
  SaveAs(form, QStringLiteral("My trip"));
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(texts_[0][0], QStringLiteral("Save as preset"));
  EXPECT_TRUE(boxes_.empty()) << "nothing to ask or refuse";
  EXPECT_EQ(Items(form), (QStringList{"Custom", "e-mail", "web", "phone", "archive", "My trip"}));
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("My trip"));
  EXPECT_EQ(StoredPresetValue("My trip", "Quality"), QStringLiteral("70"));
  EXPECT_EQ(StoredPresetValue("My trip", "RelativePercent"), QStringLiteral("50"));
  EXPECT_EQ(StoredPresetValue("My trip", "NamePattern"), QStringLiteral("{name}, small.jpg"));
  EXPECT_EQ(StoredPresetValue("My trip", "OptimizeHuffman"), QStringLiteral("1"));
  EXPECT_EQ(StoredPresetValue("My trip", "Place"), QStringLiteral("downsampeled"));

  Choose(form, QStringLiteral("e-mail"));
  EXPECT_EQ(form.runChoices->NamePattern(), QString());
  TQuorvelMainForm& again = Restart();
  EXPECT_EQ(again.presetList->currentText(), QStringLiteral("e-mail")) << "the values stored are e-mail's";
  Choose(again, QStringLiteral("My trip"));
  EXPECT_EQ(again.qualitySlider->value(), 70);
  EXPECT_EQ(again.sizeSlider->value(), 50);
  EXPECT_EQ(again.ReadSettings().NamePattern, "{name}, small.jpg");
  EXPECT_TRUE(again.ReadSettings().JpegCoding.optimizeHuffman);
}

// Built-in presets keep their names and stay: the menu says so, and a name
// that is a built-in one's (in any case) or no name is refused.
TEST_F(WindowPresets, BuiltInPresetsAreNeitherRenamedNorDeleted) {
  TQuorvelMainForm& form = Start();
  Choose(form, QStringLiteral("web"));
  EXPECT_FALSE(ClickInMenu(form, form.renamePresetAction));
  EXPECT_FALSE(ClickInMenu(form, form.deletePresetAction));
  QTest::mouseClick(form.presetButton, Qt::LeftButton);
  EXPECT_TRUE(form.builtInPresetNote->isVisible());
  EXPECT_EQ(form.builtInPresetNote->text(), QStringLiteral("Built-in presets cannot be renamed or deleted"));
  form.presetMenu->close();

  SaveAs(form, QStringLiteral("WEB"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("\"web\" is a built-in preset, which keeps its name: choose another."));
  SaveAs(form, QStringLiteral("a/b"));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, QStringLiteral("A preset cannot be named \"a/b\": it holds a '/' or '\\'"));
  EXPECT_EQ(Items(form).size(), 5) << "nothing saved";
  EXPECT_TRUE(Stored().childGroups().filter(QStringLiteral("Presets")).isEmpty());
}

// A saved preset is renamed and deleted through the menu; a name another
// saved preset has is taken only once the user says so.
TEST_F(WindowPresets, SavedPresetIsRenamedAndDeleted) {
  TQuorvelMainForm& form = Start();
  form.qualitySlider->setValue(60);
  SaveAs(form, QStringLiteral("Trip"));
  form.qualitySlider->setValue(65);
  SaveAs(form, QStringLiteral("Other"));
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("Other"));

  Choose(form, QStringLiteral("Trip"));
  textAnswers_.push_back(QStringLiteral("Holiday"));
  ASSERT_TRUE(ClickInMenu(form, form.renamePresetAction));
  EXPECT_EQ(texts_.back()[2], QStringLiteral("Trip")) << "the old name offered";
  EXPECT_EQ(Items(form), (QStringList{"Custom", "e-mail", "web", "phone", "archive", "Holiday", "Other"}));
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("Holiday"));
  QSettings stored = Stored();
  stored.beginGroup(QStringLiteral("Presets"));
  EXPECT_EQ(stored.childGroups(), (QStringList{"Holiday", "Other"}));
  EXPECT_EQ(stored.value(QStringLiteral("Holiday/Quality")).toString(), QStringLiteral("60"));

  textAnswers_.push_back(QStringLiteral("other"));
  answers_.push_back(QStringLiteral("&Nein"));
  ASSERT_TRUE(ClickInMenu(form, form.renamePresetAction));
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back().text, QStringLiteral("A preset \"other\" is saved already. Replace it?"));
  EXPECT_EQ(Items(form).size(), 7) << "No keeps both";

  answers_.push_back(QStringLiteral("&Ja"));
  ASSERT_TRUE(ClickInMenu(form, form.deletePresetAction));
  EXPECT_EQ(boxes_.back().text, QStringLiteral("Delete the preset \"Holiday\"?"));
  EXPECT_EQ(Items(form), (QStringList{"Custom", "e-mail", "web", "phone", "archive", "Other"}));
  EXPECT_EQ(form.presetList->currentText(), QStringLiteral("Custom"));
  QSettings after = Stored();
  after.beginGroup(QStringLiteral("Presets"));
  EXPECT_EQ(after.childGroups(), (QStringList{"Other"}));
  EXPECT_EQ(form.qualitySlider->value(), 60) << "deleting a preset changes no value";
}

// A preset in the settings file that cannot be read is left out of the
// list and named, with why, in the error box once the window shows.
TEST_F(WindowPresets, DamagedPresetIsSkippedWithAWarningNamingIt) {
  {
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("Presets/Broken/Quality"), QStringLiteral("high"));
    preset.setValue(QStringLiteral("Presets/Good/Quality"), QStringLiteral("50"));
  }
  OpenSettings();
  TQuorvelMainForm& form = Start();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !boxes_.empty(); }, 5000));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, QStringLiteral("Quorvel"));
  EXPECT_EQ(boxes_[0].text, QStringLiteral("The preset \"Broken\" is skipped: its Quality \"high\" is not a whole "
                                           "number from 0 to 100. Saving a preset of its name replaces it."));
  EXPECT_EQ(Items(form), (QStringList{"Custom", "e-mail", "web", "phone", "archive", "Good"}));
  answers_.push_back(QStringLiteral("&Ja"));
  SaveAs(form, QStringLiteral("broken"));
  EXPECT_EQ(boxes_.back().text, QStringLiteral("A preset \"broken\" is saved already. Replace it?"));
  EXPECT_TRUE(Items(form).contains(QStringLiteral("broken"), Qt::CaseInsensitive));
  // One preset of that name remains, the saved one. (Not checked on
  // Windows: there Qt's INI files, which these tests keep the settings in,
  // compare names now with case and now without; the program's store there
  // is the registry, which never does.)
#if !defined(_WIN32)
  QSettings after = Stored();
  after.beginGroup(QStringLiteral("Presets"));
  QStringList named;
  for (const QString& group : after.childGroups()) {
    if (group.compare(QStringLiteral("broken"), Qt::CaseInsensitive) == 0) named << group;
  }
  ASSERT_EQ(named.size(), 1) << named.join(QLatin1Char(' ')).toStdString();
  EXPECT_NE(after.value(named[0] + QStringLiteral("/Quality")).toString(), QStringLiteral("high"));
#endif
}

// On Windows quorvel-batch reads the presets from the registry key of the
// installed program, where these tests keep the window's settings in a file
// of their own: there the installed program's test (tests/platforms/
// windows_installed.sh) and the registry reader's test hold both programs
// to one store.
#if !defined(_WIN32)
// A JPEG of noise, so that the choices of the coding show in its bytes.
void WriteNoise(const QString& path, int width, int height, quint32 seed) {
  QImage noise(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
  }
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  ASSERT_TRUE(noise.save(path));
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// quorvel-batch --preset NAME run on the settings the window keeps ($XDG_
// CONFIG_HOME/Software/quorvel.ini) with args after it; its exit code.
int RunBatch(const QString& configuration, const QStringList& args) {
  QProcess batch;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configuration);
  batch.setProcessEnvironment(environment);
  batch.start(QStringLiteral(QUORVEL_BATCH_PATH), args);
  if (!batch.waitForFinished(120000)) return -1;
  EXPECT_EQ(batch.readAllStandardError(), QByteArray()) << "no warning";
  return batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -1;
}

// The preset saved in the window, used by quorvel-batch --preset, gives the
// window's outputs byte for byte: names of a pattern, sizes, quality,
// metadata, sub-folders and the JPEG coding alike. An option after it
// changes what it set.
TEST_F(WindowPresets, PresetSavedInTheWindowGivesQuorvelBatchTheWindowsOutputs) {
  QDir folder(temp_.filePath(QStringLiteral("photos")));
  WriteNoise(folder.filePath(QStringLiteral("a.jpg")), 320, 240, 1);
  WriteNoise(folder.filePath(QStringLiteral("sub/b.png")), 200, 300, 2);
  WriteNoise(folder.filePath(QStringLiteral("sub/c.bmp")), 92, 60, 3);
  TQuorvelMainForm& form = Start();
  ASSERT_TRUE(form.folderTree->SelectFolder(folder.path()));
  form.qualitySlider->setValue(70);
  form.sizeSlider->setValue(50);
  form.runChoices->SetKeepTree(true);
  form.runChoices->SetMetadata(QStringLiteral("none"));
  form.runChoices->SetNamePattern(QStringLiteral("{name}_{width}x{height}.jpg"));
  form.runChoices->SetOptimizeHuffman(true);
  form.runChoices->SetProgressive(true);
  form.runChoices->SetSubsampling(QStringLiteral("4:4:4"));
  SaveAs(form, QStringLiteral("Trip"));
  ASSERT_TRUE(ConvertToTheEnd(form));
  const QStringList outputs = FilesBelow(folder.filePath(QStringLiteral("downsampeled")));
  ASSERT_EQ(outputs, (QStringList{"a_160x120.jpg", "sub/b_100x150.jpg", "sub/c_46x30.jpg"}));
  ASSERT_TRUE(QDir().rename(folder.filePath(QStringLiteral("downsampeled")), temp_.filePath(QStringLiteral("window"))));
  // The window's values are not what the command line reads.
  Choose(form, QStringLiteral("phone"));
  Stop();

  const QString configuration = temp_.filePath(QStringLiteral("config"));
  ASSERT_EQ(RunBatch(configuration, {"-y", "--quiet", "--preset", "Trip", folder.path()}), 0);
  EXPECT_EQ(FilesBelow(folder.filePath(QStringLiteral("downsampeled"))), outputs);
  for (const QString& output : outputs) {
    SCOPED_TRACE(output.toStdString());
    const QByteArray window = Bytes(temp_.filePath(QStringLiteral("window/")) + output);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(Bytes(folder.filePath(QStringLiteral("downsampeled/")) + output) == window) << "byte for byte";
  }

  ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("downsampeled"))).removeRecursively());
  const QString lower = temp_.filePath(QStringLiteral("lower"));
  ASSERT_EQ(RunBatch(configuration, {"-y", "--quiet", "--preset", "trip", "--quality", "30", "-p", "25", "-o", lower,
                                     folder.path()}),
            0);
  EXPECT_EQ(FilesBelow(lower), (QStringList{"a_80x60.jpg", "sub/b_50x75.jpg", "sub/c_23x15.jpg"}))
      << "the size after the preset, the rest the preset's";
  EXPECT_LT(Bytes(lower + QStringLiteral("/a_80x60.jpg")).size() * 4,
            Bytes(temp_.filePath(QStringLiteral("window/a_160x120.jpg"))).size());
}
#endif  // !_WIN32

}  // namespace
}  // namespace quorvel::ui

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QSettings>
#include <QDir>

#include "convert/picture_formats.h"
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

// The notes wrap only between words, at whatever width the dialog gets: a
// line never breaks inside a pattern, a path or a date's form
// ("{name}_small.jpg", "a/b/x.jpg", "YYYY-MM-DD"), which would read as two.
TEST_F(OptionsDialog, NotesBreakLinesOnlyBetweenWords) {
  TQuorvelMainForm& form = Start();
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  int notes = 0;
  for (const QLabel* note : dialog->findChildren<QLabel*>()) {
    if (!note->wordWrap()) continue;
    ++notes;
    const QString text = note->text();
    for (int width = 200; width <= 640; width += 3) {
      QTextLayout layout(text, note->font());
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);  // as QLabel wraps
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int start = line.textStart();
        if (start > 0 && !text[start - 1].isSpace()) {
          ADD_FAILURE() << "at " << width << " pixels a line starts inside \""
                        << text.mid(start - 12, 24).remove(QChar(0x2060)).toStdString() << "\"";
          break;
        }
      }
      layout.endLayout();
    }
  }
  EXPECT_GT(notes, 10);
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
  EXPECT_TRUE(form.ReadSettings().KeepTree);
  EXPECT_TRUE(form.ReadSettings().KeepGoing) << "the window's run always keeps going";

  TQuorvelMainForm& again = Restart();
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/RunOptions_KeepTree")).toString(), QStringLiteral("1"));
  EXPECT_TRUE(again.runChoices->KeepTree());
  dialog = OpenOptions(again);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"))->isChecked());
  dialog->reject();
}

// The metadata policy is a list of the command line's names, the chosen
// one explained; keeping the dates a check box. Both reach the run from the
// keyboard alone and are stored by name and as "0".
TEST_F(OptionsDialog, MetadataPolicyAndDatesAreChosenFromTheKeyboard) {
  TQuorvelMainForm& form = Start();
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  auto* policy = dialog->findChild<QComboBox*>(QStringLiteral("MetadataBox"));
  auto* dates = dialog->findChild<QCheckBox*>(QStringLiteral("KeepDatesBox"));
  ASSERT_NE(policy, nullptr);
  ASSERT_NE(dates, nullptr);
  QStringList names;
  for (int i = 0; i < policy->count(); ++i) names << policy->itemText(i);
  EXPECT_EQ(names, (QStringList{"photo", "all", "none"}));
  EXPECT_EQ(policy->currentText(), QStringLiteral("photo"));
  EXPECT_TRUE(dates->isChecked()) << "the sources' dates are kept at first";

  // Alt+M reaches the list through its label, Alt+D the check box.
  QApplication::setActiveWindow(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  QTest::keyClick(dialog, 'm', Qt::AltModifier);
  ASSERT_TRUE(policy->hasFocus());
  QTest::keyClick(policy, Qt::Key_End);
  EXPECT_EQ(policy->currentText(), QStringLiteral("none"));
  bool explained = false;
  for (const QLabel* note : dialog->findChildren<QLabel*>()) explained |= note->text().endsWith("\nnone: nothing.");
  EXPECT_TRUE(explained) << "the chosen policy is explained";
  QTest::keyClick(dialog, 'd', Qt::AltModifier);
  // A mnemonic presses the button the way a click shows it: a moment later.
  EXPECT_TRUE(QTest::qWaitFor([dates] { return !dates->isChecked(); }, 10000));
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(form.ReadSettings().Metadata, TMetadataPolicy::mpNone);
  EXPECT_FALSE(form.ReadSettings().KeepDates);

  TQuorvelMainForm& again = Restart();
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/RunOptions_Metadata")).toString(), QStringLiteral("none"));
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/RunOptions_KeepDates")).toString(), QStringLiteral("0"));
  dialog = OpenOptions(again);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("MetadataBox"))->currentText(), QStringLiteral("none"));
  EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("KeepDatesBox"))->isChecked());
  dialog->reject();
}

// Fitting inside the box and another folder are off at first and reached
// from the keyboard; the folder field and its Browse button work only while
// their box is checked, Browse fills the field with the folder picked, and
// all three values come back after a restart.
TEST_F(OptionsDialog, FitAndAnotherFolderAreChosenFromTheKeyboardAndKept) {
  TQuorvelMainForm& form = Start();
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  auto* fit = dialog->findChild<QCheckBox*>(QStringLiteral("FitInsideBoxBox"));
  auto* other = dialog->findChild<QCheckBox*>(QStringLiteral("IntoOtherFolderBox"));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("OtherFolderField"));
  auto* browse = dialog->findChild<QPushButton*>(QStringLiteral("OtherFolderFieldBrowse"));
  ASSERT_NE(fit, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(fit->text().remove(QLatin1Char('&')), QStringLiteral("Fit inside the box (keep the aspect ratio)"));
  EXPECT_EQ(other->text().remove(QLatin1Char('&')), QStringLiteral("Write into another folder"));
  EXPECT_FALSE(fit->isChecked()) << "stretched to the box at first, as before";
  EXPECT_FALSE(other->isChecked());
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(field->isEnabled());
  EXPECT_FALSE(browse->isEnabled());

  QApplication::setActiveWindow(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  QTest::keyClick(dialog, 'f', Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([fit] { return fit->isChecked(); }, 10000));
  QTest::keyClick(dialog, 'a', Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([other] { return other->isChecked(); }, 10000));
  EXPECT_TRUE(field->isEnabled());
  EXPECT_TRUE(browse->isEnabled());

  // Alt+B opens the folder chooser (Qt's own, offscreen); picking a folder
  // there puts it in the field.
  const QString picked = QDir(temp_.path()).filePath(QStringLiteral("picked"));
  ASSERT_TRUE(QDir().mkpath(picked));
  // The chooser runs its own event loop; a timer polls for it from there.
  bool chooserShown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      poll.stop();
      chooserShown = true;
      chooser->setDirectory(picked);
      QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
    }
  });
  poll.start(20);
  QTest::keyClick(dialog, 'b', Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([field] { return !field->text().isEmpty(); }, 5000));
  EXPECT_TRUE(chooserShown);
  EXPECT_EQ(field->text(), picked);
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.runChoices->FitInsideBox());
  EXPECT_EQ(form.ReadSettings().OutputFolder, picked.toStdString());

  TQuorvelMainForm& again = Restart();
  QSettings stored = Stored();
  EXPECT_EQ(stored.value(QStringLiteral("TQuorvelMainForm/RunOptions_FitInsideBox")).toString(), QStringLiteral("1"));
  EXPECT_EQ(stored.value(QStringLiteral("TQuorvelMainForm/RunOptions_IntoOtherFolder")).toString(),
            QStringLiteral("1"));
  EXPECT_EQ(stored.value(QStringLiteral("TQuorvelMainForm/RunOptions_OtherFolder")).toString(), picked);
  dialog = OpenOptions(again);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("FitInsideBoxBox"))->isChecked());
  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("IntoOtherFolderBox"))->isChecked());
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("OtherFolderField"))->text(), picked);

  // Turned off, the folder is kept for next time but no longer used.
  dialog->findChild<QCheckBox*>(QStringLiteral("IntoOtherFolderBox"))->click();
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_TRUE(again.ReadSettings().OutputFolder.empty());
  EXPECT_EQ(again.runChoices->OtherFolder(), picked);
}

// The name pattern is checked as it is typed, with OK disabled while it is
// none; beside the pictures turns another folder off and leaves the
// sub-folders unused; the JPEG choices come with it. All reach the run, are
// stored, and come back after a restart; the window's line says where the
// outputs go.
TEST_F(OptionsDialog, NamesBesideThePicturesAndTheJpegChoicesReachTheRunAndAreKept) {
  TQuorvelMainForm& form = Start();
  form.runChoices->SetKeepTree(true);
  form.runChoices->SetOtherFolder(QDir::toNativeSeparators(temp_.filePath(QStringLiteral("out"))));
  form.runChoices->SetIntoOtherFolder(true);
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("NamePatternField"));
  auto* beside = dialog->findChild<QCheckBox*>(QStringLiteral("BesideBox"));
  auto* other = dialog->findChild<QCheckBox*>(QStringLiteral("IntoOtherFolderBox"));
  auto* keepTree = dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"));
  auto* optimize = dialog->findChild<QCheckBox*>(QStringLiteral("OptimizeHuffmanBox"));
  auto* progressive = dialog->findChild<QCheckBox*>(QStringLiteral("ProgressiveBox"));
  auto* subsampling = dialog->findChild<QComboBox*>(QStringLiteral("SubsamplingBox"));
  ASSERT_TRUE(pattern && beside && other && keepTree && optimize && progressive && subsampling);
  QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_TRUE(pattern->text().isEmpty()) << "the sources' names at first";
  EXPECT_FALSE(beside->isChecked());
  EXPECT_FALSE(optimize->isChecked()) << "the stream of before at first";
  EXPECT_FALSE(progressive->isChecked());
  EXPECT_EQ(subsampling->currentText(), QStringLiteral("4:2:0"));
  QStringList samplings;
  for (int i = 0; i < subsampling->count(); ++i) samplings << subsampling->itemText(i);
  EXPECT_EQ(samplings, (QStringList{"4:2:0", "4:2:2", "4:4:4"}));
  const auto saysWhy = [dialog](const QString& words) {
    for (const QLabel* note : dialog->findChildren<QLabel*>()) {
      if (note->text().contains(words)) return true;
    }
    return false;
  };

  QTest::keyClicks(pattern, QStringLiteral("{nme}.jpg"));
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(saysWhy(QStringLiteral("This pattern knows the fields {name}, {ext}, {width}, {height}, {date} and "
                                     "{n}, not {nme}.")));
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible()) << "a pattern that is none is not taken";
  pattern->clear();
  QTest::keyClicks(pattern, QStringLiteral("{name}_small.jpg"));
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_FALSE(saysWhy(QStringLiteral("This pattern")));

  EXPECT_TRUE(other->isChecked());
  EXPECT_TRUE(keepTree->isEnabled());
  beside->click();
  EXPECT_FALSE(other->isChecked()) << "the outputs go to one place";
  EXPECT_FALSE(keepTree->isEnabled()) << "beside the sources the tree is theirs";
  optimize->click();
  progressive->click();
  subsampling->setCurrentIndex(subsampling->findText(QStringLiteral("4:4:4")));
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());

  const TConversionRequest request = form.ReadSettings();
  EXPECT_EQ(request.NamePattern, "{name}_small.jpg");
  EXPECT_TRUE(request.Beside);
  EXPECT_EQ(request.OutputFolder, "");
  EXPECT_FALSE(request.KeepTree);
  EXPECT_EQ(request.JpegCoding, (TJpegCoding{true, true, TChromaSubsampling::cs444}));
  EXPECT_EQ(form.outputPlaceLabel->FullText(), QStringLiteral("Beside the pictures, as {name}_small.jpg"));

  TQuorvelMainForm& again = Restart();
  QSettings stored = Stored();
  stored.beginGroup(QStringLiteral("TQuorvelMainForm"));
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_NamePattern")).toString(), QStringLiteral("{name}_small.jpg"));
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_Beside")).toString(), QStringLiteral("1"));
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_IntoOtherFolder")).toString(), QStringLiteral("0"));
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_KeepTree")).toString(), QStringLiteral("1")) << "kept for later";
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_OptimizeHuffman")).toString(), QStringLiteral("1"));
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_Progressive")).toString(), QStringLiteral("1"));
  EXPECT_EQ(stored.value(QStringLiteral("RunOptions_Subsampling")).toString(), QStringLiteral("4:4:4"));
  EXPECT_EQ(again.ReadSettings(), request);
  dialog = OpenOptions(again);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("NamePatternField"))->text(),
            QStringLiteral("{name}_small.jpg"));
  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("BesideBox"))->isChecked());
  EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"))->isEnabled());
  EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("SubsamplingBox"))->currentText(), QStringLiteral("4:4:4"));
  dialog->reject();

  // A stored pattern that is none (edited by hand) stops the run with why.
  again.runChoices->SetNamePattern(QStringLiteral("small.jpg"));
  QTest::mouseClick(again.convertButton, Qt::LeftButton);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back().text, QStringLiteral("The name pattern \"small.jpg\" has no field such as {name} or {n}, so "
                                               "every output would get the same name: change it in Options."));
  EXPECT_FALSE(again.Running());
}

// The formats this build reads, by the titles people know them by.
#if QUORVEL_FORMAT_LIBRARIES
const QStringList kTitlesRead = {"JPEG", "HEIF/HEIC", "AVIF", "PNG", "WebP", "TIFF", "Windows bitmap"};
#else
const QStringList kTitlesRead = {"JPEG", "PNG", "Windows bitmap"};
#endif

// The group's check boxes, in the order shown.
QList<QCheckBox*> FormatBoxes(TOptionsDialog& dialog) {
  auto* group = dialog.findChild<QGroupBox*>(QStringLiteral("FormatsBox"));
  return group != nullptr ? group->findChildren<QCheckBox*>() : QList<QCheckBox*>{};
}

// One check box per format read, all ticked at first; PNG alone ticked
// reaches the run, is stored as "png" and comes back after a restart.
TEST_F(OptionsDialog, FormatsReadAreTickedAndTheChoiceIsKept) {
  TQuorvelMainForm& form = Start();
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  QStringList titles;
  for (QCheckBox* box : FormatBoxes(*dialog)) {
    titles << box->text();
    EXPECT_TRUE(box->isChecked()) << box->text();
    if (box->text() != QStringLiteral("PNG")) box->click();
  }
  EXPECT_EQ(titles, kTitlesRead) << "GIF and camera raw files are not read, so not offered";
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(form.ReadSettings().Formats, FormatSetOf(*PictureFormatNamed("png")));

  TQuorvelMainForm& again = Restart();
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/RunOptions_Formats")).toString(), QStringLiteral("png"));
  dialog = OpenOptions(again);
  ASSERT_NE(dialog, nullptr);
  QStringList ticked;
  for (QCheckBox* box : FormatBoxes(*dialog)) {
    if (box->isChecked()) ticked << box->text();
  }
  EXPECT_EQ(ticked, QStringList{QStringLiteral("PNG")});
  dialog->reject();
}

// With no format ticked, OK is disabled, the dialog says why, and neither
// Enter nor accept() changes any choice: a run of no format would convert
// nothing.
TEST_F(OptionsDialog, NoFormatTickedIsRefused) {
  TQuorvelMainForm& form = Start();
  const QString before = form.runChoices->Formats();
  TOptionsDialog* dialog = OpenOptions(form);
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"))->click();
  for (QCheckBox* box : FormatBoxes(*dialog)) box->click();
  QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_FALSE(ok->isEnabled());
  bool said = false;
  for (const QLabel* note : dialog->findChildren<QLabel*>()) said |= note->text().contains("Tick at least one");
  EXPECT_TRUE(said);
  QTest::keyClick(dialog, Qt::Key_Return);
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(form.runChoices->Formats(), before);
  EXPECT_FALSE(form.runChoices->KeepTree()) << "no choice changes half-way";

  FormatBoxes(*dialog).front()->click();
  EXPECT_TRUE(ok->isEnabled());
  dialog->reject();
}

}  // namespace
}  // namespace quorvel::ui

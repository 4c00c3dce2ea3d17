#pragma once
// The choices of a run beyond the main window's controls: set in the
// Options dialog and kept by the settings store with the controls' values.
// A component without a face, so that the store keeps each choice as it
// keeps a control's value ("RunOptions_KeepTree").

#include <QObject>
#include <QString>

#include <algorithm>
#include <span>

#include "convert/conversion_request.h"
#include "convert/presets.h"

namespace quorvel::ui {

// A choice of a preset that the main window's own control holds, not
// TRunChoices: the control's object name and its stored property (the
// names the settings store keeps it by, "TrackBar1_Position").
struct TWindowValue {
  int TPresetChoices::*field;
  const char* component;
  const char* property;
};
// Every one: quality, relative size, width, height and threshold.
std::span<const TWindowValue> WindowValues();

class TRunChoices : public QObject {
  Q_OBJECT
  // What the outputs keep of their sources' metadata, by the policy's name
  // ("photo", "all", "none"); a name that is none of these leaves the
  // policy as it was, as a slider keeps to its range.
  Q_PROPERTY(QString Metadata READ Metadata WRITE SetMetadata)
  // Each output under its source's sub-folder path inside the output
  // folder, so that no two pictures share an output (the command line's
  // --keep-tree). Off at first: one flat folder. Kept but not used while
  // Beside is on.
  Q_PROPERTY(bool KeepTree READ KeepTree WRITE SetKeepTree)
  // Each output gets its source's modification time; off, the time of
  // writing (the command line's --no-keep-dates). On at first.
  Q_PROPERTY(bool KeepDates READ KeepDates WRITE SetKeepDates)
  // With a width and a height both set, each picture keeps its aspect
  // ratio inside that box (TConversionRequest::FitInsideBox). Off at
  // first: stretched to the box, as stored settings from before expect.
  Q_PROPERTY(bool FitInsideBox READ FitInsideBox WRITE SetFitInsideBox)
  // With a number above 0, the longer side of each picture becomes that
  // many pixels, its aspect ratio kept, unless it is shorter already (the
  // command line's --long-edge); the window's width, height and relative
  // size do not apply then. 0, off, at first; a number below 0 is 0.
  Q_PROPERTY(int LongEdge READ LongEdge WRITE SetLongEdge)
  // With a number above 0, each output file is at most that many kilobytes
  // of 1000 bytes (the command line's --max-size NKB). 0, no limit, at
  // first; a number below 0 is 0.
  Q_PROPERTY(int MaxFileKilobytes READ MaxFileKilobytes WRITE SetMaxFileKilobytes)
  // The outputs go into OtherFolder instead of the folder's "downsampeled"
  // (the command line's --output). Off at first. On, it turns Beside off.
  Q_PROPERTY(bool IntoOtherFolder READ IntoOtherFolder WRITE SetIntoOtherFolder)
  // Kept while IntoOtherFolder is off, so that turning it on again brings
  // the folder back.
  Q_PROPERTY(QString OtherFolder READ OtherFolder WRITE SetOtherFolder)
  // A picture from a damaged file (cut short, spoilt) fails instead of
  // being converted and listed apart (the command line's --fail-on
  // damage). Off at first.
  Q_PROPERTY(bool FailOnDamage READ FailOnDamage WRITE SetFailOnDamage)
  // The formats converted, by the names the command line's --formats takes,
  // joined by commas in the format table's order ("jpeg,png"); the walk
  // does not list files of the others. Every format read at first. Names
  // of formats this build does not read are ignored, so that a value stored
  // by a build with more libraries still starts; a text that leaves no
  // format gives every one, since a run that converts nothing is no choice.
  Q_PROPERTY(QString Formats READ Formats WRITE SetFormats)
  // How the outputs are named (the command line's --name): a pattern with
  // the fields {name}, {ext}, {width}, {height}, {date} and {n}. Empty at
  // first: the sources' own names. A pattern that is none is kept as it
  // is and stops the run with its reason (Problem).
  Q_PROPERTY(QString NamePattern READ NamePattern WRITE SetNamePattern)
  // The outputs go next to their sources instead of into an output folder
  // (the command line's --beside). Off at first. On, it turns
  // IntoOtherFolder off.
  Q_PROPERTY(bool Beside READ Beside WRITE SetBeside)
  // Huffman tables made for each picture: smaller files, the same pixels
  // (the command line's --optimize). Off at first.
  Q_PROPERTY(bool OptimizeHuffman READ OptimizeHuffman WRITE SetOptimizeHuffman)
  // Progressive JPEG files (the command line's --progressive). Off at first.
  Q_PROPERTY(bool Progressive READ Progressive WRITE SetProgressive)
  // The colours' sampling by its name ("4:2:0", "4:2:2", "4:4:4": the
  // command line's --subsampling); "4:2:0" at first; a name that is none
  // leaves it as it was.
  Q_PROPERTY(QString Subsampling READ Subsampling WRITE SetSubsampling)

 public:
  explicit TRunChoices(QObject* parent = nullptr);

  QString Metadata() const;
  void SetMetadata(const QString& name);
  bool KeepTree() const { return choices_.KeepTree; }
  void SetKeepTree(bool keep) { Set(choices_.KeepTree, keep); }
  bool KeepDates() const { return keepDates_; }
  void SetKeepDates(bool keep) { Set(keepDates_, keep); }
  bool FitInsideBox() const { return choices_.FitInsideBox; }
  void SetFitInsideBox(bool fit) { Set(choices_.FitInsideBox, fit); }
  int LongEdge() const { return choices_.LongEdge; }
  void SetLongEdge(int pixels) { Set(choices_.LongEdge, std::max(pixels, 0)); }
  int MaxFileKilobytes() const { return choices_.MaxFileKilobytes; }
  void SetMaxFileKilobytes(int kilobytes) { Set(choices_.MaxFileKilobytes, std::max(kilobytes, 0)); }
  bool IntoOtherFolder() const { return choices_.Place == TOutputPlace::opOtherFolder; }
  void SetIntoOtherFolder(bool into) { SetPlace(TOutputPlace::opOtherFolder, into); }
  QString OtherFolder() const { return otherFolder_; }
  void SetOtherFolder(const QString& folder) { Set(otherFolder_, folder); }
  bool FailOnDamage() const { return failOnDamage_; }
  void SetFailOnDamage(bool fail) { Set(failOnDamage_, fail); }
  QString Formats() const;
  void SetFormats(const QString& names);
  QString NamePattern() const { return QString::fromStdString(choices_.NamePattern); }
  void SetNamePattern(const QString& pattern) { Set(choices_.NamePattern, pattern.toStdString()); }
  bool Beside() const { return choices_.Place == TOutputPlace::opBeside; }
  void SetBeside(bool beside) { SetPlace(TOutputPlace::opBeside, beside); }
  bool OptimizeHuffman() const { return choices_.JpegCoding.optimizeHuffman; }
  void SetOptimizeHuffman(bool optimize) { Set(choices_.JpegCoding.optimizeHuffman, optimize); }
  bool Progressive() const { return choices_.JpegCoding.progressive; }
  void SetProgressive(bool progressive) { Set(choices_.JpegCoding.progressive, progressive); }
  QString Subsampling() const;
  void SetSubsampling(const QString& name);

  // Why a run cannot start with these choices (another folder chosen but
  // none named, or one named by a relative path, which would depend on the
  // program's working folder; a name pattern that is none); empty when it
  // can.
  QString Problem() const;

  // The choices of a preset: these, with the window's own values
  // (WindowValues) taken from controls. The
  // other folder only where the outputs go there, the sub-folders not
  // beside the sources.
  TPresetChoices PresetChoices(const TPresetChoices& controls) const;
  // Takes a preset's choices, but for the window's own values; the other
  // folder is kept where the preset names none.
  void SetPresetChoices(const TPresetChoices& choices);

  // The window's request with these choices and the window's own values
  // from controls (ApplyPresetChoices), every job the processors allow,
  // and a file that fails does not end the run.
  TConversionRequest Request(const TPresetChoices& controls) const;

 signals:
  // Any choice changed.
  void Changed();

 private:
  template <typename Value>
  void Set(Value& choice, const Value& value) {
    if (choice == value) return;
    choice = value;
    emit Changed();
  }
  // Turns place on (off: back to "downsampeled" if place is the one now).
  void SetPlace(TOutputPlace place, bool on);

  // The fields beyond the window's controls; the window's own and
  // OtherFolder (otherFolder_) stay at their defaults.
  TPresetChoices choices_;
  bool keepDates_ = true;
  bool failOnDamage_ = false;
  QString otherFolder_;
};

}  // namespace quorvel::ui

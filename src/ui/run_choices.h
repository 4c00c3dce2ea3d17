#pragma once
// The choices of a run beyond the main window's controls: set in the
// Options dialog and kept by the settings store with the controls' values.
// A component without a face, so that the store keeps each choice as it
// keeps a control's value ("RunOptions_KeepTree").

#include <QObject>
#include <QString>

#include <algorithm>

#include "convert/conversion_request.h"

namespace quorvel::ui {

class TRunChoices : public QObject {
  Q_OBJECT
  // What the outputs keep of their sources' metadata, by the policy's name
  // ("photo", "all", "none"); a name that is none of these leaves the
  // policy as it was, as a slider keeps to its range.
  Q_PROPERTY(QString Metadata READ Metadata WRITE SetMetadata)
  // Each output under its source's sub-folder path inside the output
  // folder, so that no two pictures share an output (the command line's
  // --keep-tree). Off at first: one flat folder.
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
  // (the command line's --output). Off at first.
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

 public:
  explicit TRunChoices(QObject* parent = nullptr);

  QString Metadata() const;
  void SetMetadata(const QString& name);
  bool KeepTree() const { return choices_.KeepTree; }
  void SetKeepTree(bool keep) { Set(choices_.KeepTree, keep); }
  bool KeepDates() const { return choices_.KeepDates; }
  void SetKeepDates(bool keep) { Set(choices_.KeepDates, keep); }
  bool FitInsideBox() const { return choices_.FitInsideBox; }
  void SetFitInsideBox(bool fit) { Set(choices_.FitInsideBox, fit); }
  int LongEdge() const { return longEdge_; }
  void SetLongEdge(int pixels) { Set(longEdge_, std::max(pixels, 0)); }
  int MaxFileKilobytes() const { return maxFileKilobytes_; }
  void SetMaxFileKilobytes(int kilobytes) { Set(maxFileKilobytes_, std::max(kilobytes, 0)); }
  bool IntoOtherFolder() const { return intoOtherFolder_; }
  void SetIntoOtherFolder(bool into) { Set(intoOtherFolder_, into); }
  QString OtherFolder() const { return otherFolder_; }
  void SetOtherFolder(const QString& folder) { Set(otherFolder_, folder); }
  bool FailOnDamage() const { return choices_.FailOnDamage; }
  void SetFailOnDamage(bool fail) { Set(choices_.FailOnDamage, fail); }
  QString Formats() const;
  void SetFormats(const QString& names);

  // Why a run cannot start with these choices (another folder chosen but
  // none named, or one named by a relative path, which would depend on the
  // program's working folder); empty when it can.
  QString Problem() const;

  // The window's request with these choices, every job the processors
  // allow, and a file that fails does not end the run; the output folder is
  // OtherFolder when IntoOtherFolder is on; with a LongEdge, the box it
  // fits in. The window adds its controls' values (not its width and
  // height with a LongEdge).
  TConversionRequest Request() const;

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

  // Only the fields this object has properties for differ from the default
  // request.
  TConversionRequest choices_;
  int longEdge_ = 0;
  int maxFileKilobytes_ = 0;
  bool intoOtherFolder_ = false;
  QString otherFolder_;
};

}  // namespace quorvel::ui

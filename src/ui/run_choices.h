#pragma once
// The choices of a run beyond the main window's controls: set in the
// Options dialog and kept by the settings store with the controls' values.
// A component without a face, so that the store keeps each choice as it
// keeps a control's value ("RunOptions_KeepTree").

#include <QObject>
#include <QString>

#include "convert/run_options.h"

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

 public:
  explicit TRunChoices(QObject* parent = nullptr);

  QString Metadata() const;
  void SetMetadata(const QString& name);
  bool KeepTree() const { return options_.keepTree; }
  void SetKeepTree(bool keep) { options_.keepTree = keep; }
  bool KeepDates() const { return options_.keepDates; }
  void SetKeepDates(bool keep) { options_.keepDates = keep; }

  // The window's run: these choices, every job the processors allow, and a
  // file that fails does not end the run.
  TRunOptions RunOptions() const { return options_; }

 private:
  TRunOptions options_;
};

}  // namespace quorvel::ui

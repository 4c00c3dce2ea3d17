#pragma once
// The choices of a run beyond the main window's controls: set in the
// Options dialog and kept by the settings store with the controls' values.
// A component without a face, so that the store keeps each choice as it
// keeps a control's value ("RunOptions_KeepTree").

#include <QObject>

#include "convert/run_options.h"

namespace quorvel::ui {

class TRunChoices : public QObject {
  Q_OBJECT
  // Each output under its source's sub-folder path inside the output
  // folder, so that no two pictures share an output (the command line's
  // --keep-tree). Off at first: one flat folder.
  Q_PROPERTY(bool KeepTree READ KeepTree WRITE SetKeepTree)

 public:
  explicit TRunChoices(QObject* parent = nullptr);

  bool KeepTree() const { return keepTree_; }
  void SetKeepTree(bool keep) { keepTree_ = keep; }

  // The window's run: these choices, every job the processors allow, and a
  // file that fails does not end the run.
  TRunOptions RunOptions() const;

 private:
  bool keepTree_ = false;
};

}  // namespace quorvel::ui

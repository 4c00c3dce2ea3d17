#pragma once
// The progress window of a conversion run: file name, bar, total, current,
// the time left, and Cancel.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <optional>

#include "convert/time_left.h"

namespace quorvel::ui {

class TProgressForm : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* parent = nullptr);

  // total >= 1. Bar range 0 to total - 1 at 0, labels reset, Cancel
  // enabled, then shown (not modal). Centred on the virtual desktop the
  // first time only.
  void ShowProgress(int total);
  // index is 0-based; name has no folder. The time left follows from the
  // time the files before index took.
  void ReportFile(int index, const QString& name);
  void HideProgress();
  // As the Cancel button: during a run, CancelRequested once.
  void Cancel();

  // Named for their role; the designed object names in the comments.
  QProgressBar* progressBar;            // "ProgressBar1"
  QLabel* convertingCaption;            // "Label1"
  QLabel* fileNameLabel;                // "ConvertingLabel"
  QLabel* totalCaption;                 // "Label2"
  QLabel* totalLabel;                   // "TotalLabel"
  QLabel* currentCaption;               // "Label3"
  QLabel* currentLabel;                 // "CurrentLabel"
  QLabel* timeLeftLabel;                // "TimeLeftLabel"
  QPushButton* cancelButton;            // "CancelButton"

 signals:
  // Cancel, Esc or the close box during a run: the run is to stop after
  // the files in flight. Cancel is disabled until the next run, and the
  // window says that it is stopping (the close box hides it).
  void CancelRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Labels that show changing text keep their left edge and grow to the
  // right; the fixed window clips a long file name.
  void SetAutoSizedText(QLabel* label, const QString& text);

  double scale_;
  bool placed_ = false;
  std::optional<TTimeLeft> timeLeft_;  // of the run shown
  std::chrono::steady_clock::time_point started_;
};

}  // namespace quorvel::ui

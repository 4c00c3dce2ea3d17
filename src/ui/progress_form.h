#pragma once
// The progress window of a conversion run: file name, bar, total, current.

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace quorvel::ui {

class TProgressForm : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* parent = nullptr);

  // total >= 1. Bar range 0 to total - 1 at 0, labels reset, then shown
  // (not modal). Centred on the virtual desktop the first time only.
  void ShowProgress(int total);
  // index is 0-based; name has no folder.
  void ReportFile(int index, const QString& name);
  void HideProgress();

  // Named for their role; the designed object names in the comments.
  QProgressBar* progressBar;            // "ProgressBar1"
  QLabel* convertingCaption;            // "Label1"
  QLabel* fileNameLabel;                // "ConvertingLabel"
  QLabel* totalCaption;                 // "Label2"
  QLabel* totalLabel;                   // "TotalLabel"
  QLabel* currentCaption;               // "Label3"
  QLabel* currentLabel;                 // "CurrentLabel"

 private:
  // Labels that show changing text keep their left edge and grow to the
  // right; the fixed window clips a long file name.
  void SetAutoSizedText(QLabel* label, const QString& text);

  double scale_;
  bool placed_ = false;
};

}  // namespace quorvel::ui

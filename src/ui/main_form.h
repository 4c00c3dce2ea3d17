#pragma once
// The main window: folder, quality, size and threshold; Convert starts the
// conversion run with this window as its host.

#include <QLabel>
#include <QSettings>
#include <QWidget>

#include <memory>

#include "convert/conversion.h"
#include "ui/controls.h"
#include "ui/folder_tree.h"
#include "ui/form_storage.h"
#include "ui/progress_form.h"

namespace quorvel::ui {

// The maker's home page, opened by "Visit Homepage".
inline constexpr char kHomePageUrl[] = "https://quorvel.example.org/";

class TQuorvelMainForm : public QWidget, public TConversionHost {
  Q_OBJECT

 public:
  // progress and settings must outlive the window; the settings store
  // restores from settings when the window is first shown and saves when
  // it closes.
  TQuorvelMainForm(TProgressForm& progress, QSettings& settings, QWidget* parent = nullptr);
  ~TQuorvelMainForm() override;

  // TConversionHost: the controls' values, read anew on every call.
  TConversionSettings ReadSettings() override;
  bool AskConfirmation(const std::string& question) override;
  void ShowProgress(int total) override;
  void ReportFile(int index, const std::string& fileName) override;
  void HideProgress() override;
  void ProcessPendingMessages() override;
  // Keeps the window painting and answering while workers convert files.
  void ProcessEventsWhileWaiting() override;

  // Components, in the order of the layout (later ones lie on top).
  QWidget* Panel1;
  QLabel* Image1;
  TClickLabel* Label3;
  TFlatButton* JvTransparentButton2;
  QWidget* Shape1;
  TShellTreeView* ShellTreeView1;
  QLabel* Label1;
  QLabel* Label2;
  TTrackBar* TrackBar1;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  TTrackBar* TrackBar2;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QWidget* Shape2;
  TFlatButton* JvTransparentButton1;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  TIntegerEdit* JvIntegerEdit1;
  TIntegerEdit* JvIntegerEdit2;
  QLabel* Label15;
  TIntegerEdit* JvIntegerEdit3;
  QLabel* WidthAutoLabel;
  QLabel* HeightAutoLabel;
  QLabel* AllImagesLabel;
  QLabel* Label16;
  THintLabel* Label17;
  THintLabel* Label18;
  QLabel* Image2;
  QWidget* Shape3;
  QLabel* Image3;
  QWidget* Shape4;
  THintLabel* Label19;
  QWidget* Shape5;
  std::unique_ptr<TFormStorage> JvFormStorage1;

 public slots:
  // Runs the conversion to its end; Convert stays disabled meanwhile so that
  // a press while the run processes events cannot nest a second run. A
  // failure ends the run and is shown in the error box.
  void JvTransparentButton1Click();
  void JvTransparentButton2Click();
  void Label3Click();
  void JvIntegerEdit1Change();
  void JvIntegerEdit2Change();
  void JvIntegerEdit3Change();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, int left, int top,
                    int width, int height);
  THintLabel* MakeHintLabel(const char* name, const QString& hint, const QFont& font, int left, int top,
                            int width, int height);
  QLabel* MakePicture(QWidget* parent, const char* name, const QPixmap& picture, int left, int top, int width,
                      int height);

  TProgressForm& progress_;
  double scale_;
};

}  // namespace quorvel::ui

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
#include "ui/run_choices.h"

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

  // Components, in the order of the layout (later ones lie on top), named
  // for their role. Each carries its designed object name (in the comment):
  // the names key the stored values and are how tests find the controls.
  QWidget* logoPanel;                   // "Panel1"
  QLabel* makerLogo;                    // "Image1"
  TClickLabel* homePageLink;            // "Label3"
  TFlatButton* closeButton;             // "JvTransparentButton2"
  QWidget* topRule;                     // "Shape1"
  TShellTreeView* folderTree;           // "ShellTreeView1"
  QLabel* folderCaption;                // "Label1"
  QLabel* qualityCaption;               // "Label2"
  TTrackBar* qualitySlider;             // "TrackBar1"
  QLabel* qualityScaleLow;              // "Label4"
  QLabel* qualityScaleHigh;             // "Label5"
  QLabel* qualityScaleMiddle;           // "Label6"
  QLabel* sizeCaption;                  // "Label7"
  TTrackBar* sizeSlider;                // "TrackBar2"
  QLabel* sizeScaleLow;                 // "Label8"
  QLabel* sizeScaleMiddle;              // "Label9"
  QLabel* sizeScaleHigh;                // "Label10"
  QWidget* bottomRule;                  // "Shape2"
  TFlatButton* convertButton;           // "JvTransparentButton1"
  QLabel* relativeCaption;              // "Label11"
  QLabel* absoluteCaption;              // "Label12"
  QLabel* widthCaption;                 // "Label13"
  QLabel* heightCaption;                // "Label14"
  TIntegerEdit* widthBox;               // "JvIntegerEdit1"
  TIntegerEdit* heightBox;              // "JvIntegerEdit2"
  QLabel* thresholdCaption;             // "Label15"
  TIntegerEdit* thresholdBox;           // "JvIntegerEdit3"
  QLabel* widthAutoLabel;               // "WidthAutoLabel"
  QLabel* heightAutoLabel;              // "HeightAutoLabel"
  QLabel* allImagesLabel;               // "AllImagesLabel"
  QLabel* disclaimerLabel;              // "Label16"
  THintLabel* widthHint;                // "Label17"
  THintLabel* heightHint;               // "Label18"
  QLabel* secondLogo;                   // "Image2"
  QWidget* thirdLogoGround;             // "Shape3"
  QLabel* thirdLogo;                    // "Image3"
  QWidget* logoDivider;                 // "Shape4"
  THintLabel* folderHint;               // "Label19"
  QWidget* panelDivider;                // "Shape5"
  TRunChoices* runChoices;              // "RunOptions": no face, stored with the controls
  std::unique_ptr<TFormStorage> settingsStore;

 public slots:
  // Runs the conversion to its end; Convert stays disabled meanwhile so that
  // a press while the run processes events cannot nest a second run. A
  // failure ends the run and is shown in the error box.
  void ConvertButtonClick();
  void CloseButtonClick();
  void HomePageLinkClick();
  void WidthBoxChange();
  void HeightBoxChange();
  void ThresholdBoxChange();

 public:
  // Showing a hidden window restores the settings first.
  void setVisible(bool visible) override;

 protected:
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

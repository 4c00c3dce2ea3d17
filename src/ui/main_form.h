#pragma once
// The main window: folder, quality, size and threshold; Convert starts the
// conversion run on a thread of its own with the window's host
// (window_host.h), and the report follows its end. Its files: this
// window's components and what its buttons do (main_form.cpp), where the
// components lie (main_form_layout), the logos (logos), what it does
// when it is shown, closed or has a folder dropped on it
// (main_form_events.cpp), and its presets (main_form_presets.cpp).

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMargins>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <memory>

#include "convert/conversion.h"
#include "ui/background_run.h"
#include "ui/controls.h"
#include "ui/folder_tree.h"
#include "ui/form_storage.h"
#include "ui/last_folder.h"
#include "ui/main_form_layout.h"
#include "ui/preset_store.h"
#include "ui/preview_dialog.h"
#include "ui/progress_form.h"
#include "ui/report_form.h"
#include "ui/run_choices.h"
#include "ui/window_host.h"

namespace quorvel::ui {

// The maker's home page, opened by "Visit Homepage".
inline constexpr char kHomePageUrl[] = "https://quorvel.example.org/";

class TQuorvelMainForm : public QWidget {
  Q_OBJECT

 public:
  // progress and settings must outlive the window; the settings store
  // restores from settings when the window is first shown and saves when
  // it closes.
  TQuorvelMainForm(TProgressForm& progress, QSettings& settings, QWidget* parent = nullptr);
  ~TQuorvelMainForm() override;

  // The request of a run: the controls' values read anew on every call,
  // with the run's choices (runChoices). Convert calls it once for a run.
  TConversionRequest ReadSettings() const;
  // What a preset saved now would hold: the controls' values and the run's
  // choices.
  TPresetChoices PresetChoices() const;

  // The host of the window's runs: the run's calls arrive there in order,
  // on the window's thread.
  TConversionHost& Host() { return host_; }

  // A run started by Convert has not yet ended.
  bool Running() const { return run_.Running(); }

  // The window's client area scrolls content where the screen is smaller
  // than the layout at the smallest scale that keeps texts readable
  // (FitMainForm); elsewhere content is the whole client area.
  QScrollArea* scrollArea;              // "MainFormScrollArea"
  QWidget* content;                     // "MainFormContent"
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
  // Beyond the designed layout: the choices the layout has no room for,
  // behind a button in the free space of the threshold row, and where they
  // send the outputs below it; the folder's path, to type or paste one;
  // each slider's value, to set it exactly; the preview of one picture at
  // the settings, behind a button in the free space left of the width.
  TFlatButton* optionsButton;           // "OptionsButton"
  TElidedLabel* outputPlaceLabel;       // "OutputPlaceLabel"
  QLineEdit* folderPathField;           // "FolderPathField"
  QSpinBox* qualityValueBox;            // "QualityValueBox"
  QSpinBox* sizeValueBox;               // "SizeValueBox"
  TFlatButton* previewButton;           // "PreviewButton"
  // The presets (convert/presets.h), in the free space between the size's
  // value box and the preview: the list, which shows the preset the
  // window's values are (or "Custom"), and a small button beside it whose
  // menu saves the values as a preset and renames or deletes a saved one.
  QLabel* presetCaption;                // "PresetCaption"
  QComboBox* presetList;                // "PresetList"
  TFlatButton* presetButton;            // "PresetButton"
  QMenu* presetMenu;                    // "PresetMenu"
  QAction* saveAsPresetAction;          // "SaveAsPresetAction"
  QAction* renamePresetAction;          // "RenamePresetAction"
  QAction* deletePresetAction;          // "DeletePresetAction"
  QAction* builtInPresetNote;           // "BuiltInPresetNote": why a built-in one is neither
  TRunChoices* runChoices;              // "RunOptions": no face, stored with the controls
  TReportForm* reportForm;              // "ReportForm"
  TPreviewDialog* previewDialog = nullptr;  // "PreviewDialog": made when first asked for
  TLastFolder* lastFolder;              // "LastFolder": no face, stored with the controls
  std::unique_ptr<TFormStorage> settingsStore;
  std::unique_ptr<TPresetStore> presetStore;

 public slots:
  // Starts the conversion with the values read now and the run's choices;
  // the controls stay disabled until it ends, so no change can seem to
  // apply to it. Its end shows the report, or a failure that ended it in
  // the error box. Choices a run cannot start with (another folder on but
  // not named) are shown in the error box, and nothing starts.
  void ConvertButtonClick();
  // The Options dialog, window-modal.
  void OptionsButtonClick();
  // The preview, a window beside the main window that follows its
  // settings; made at the first click, shown and raised at every one.
  void PreviewButtonClick();
  // Selects the folder typed or pasted into the path field; one that cannot
  // be selected is named with the reason in the error box, and the field
  // keeps what was typed.
  void FolderPathFieldEnter();
  // The preset chosen in the list sets the window's values and the run's
  // choices (not the folder, the files' dates, damaged files).
  void PresetListActivated(int index);
  // The presets' menu, below the button.
  void PresetButtonClick();
  // Asks a name and keeps the window's values as that preset; a name that
  // cannot be one, or a built-in one's, is refused in the error box, and a
  // saved preset of that name is replaced once the user says so.
  void SaveAsPresetClick();
  // The preset shown, saved by the user: asks its new name (refused as
  // above) and renames it; asks and deletes it. Built-in presets are
  // neither: the menu says so.
  void RenamePresetClick();
  void DeletePresetClick();
  void CloseButtonClick();
  void HomePageLinkClick();
  void WidthBoxChange();
  void HeightBoxChange();
  void ThresholdBoxChange();

 public:
  // Showing a hidden window restores the settings first, then fits the
  // window to the screen it will be on.
  void setVisible(bool visible) override;

  // Fits the window to its screen again: the layout's scale, the window's
  // size (fixed where it is the whole layout, else resizable up to it) and,
  // where the screen is too small for the design, its frame inside the
  // screen's available area. Done when the window is
  // made, shown, framed by the window system, or moved to another screen.
  void FitToScreen();

 protected:
  // During a run, asks whether to stop it; the window closes once the run
  // has stopped, never leaving one going behind it.
  void closeEvent(QCloseEvent* event) override;
  // Framed by the window system, or on another screen: fitted again.
  bool event(QEvent* event) override;
  // A folder, or a picture meaning its folder, dropped from a file manager
  // selects that folder; not during a run.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void RunFinished(const QString& failure);
  // The controls a run or the run's choices leave to change.
  void EnableControls();
  // The output place line, the folder hint and the size controls, from the
  // run's choices.
  void ShowRunChoices();
  // Reads the presets anew into the list, and shows the one the window's
  // values are.
  void ShowPresets();
  // Shows in the list the preset the window's values are: the one last
  // chosen or saved while it still is, else the first; "Custom" when none
  // is.
  void ShowCurrentPreset();
  // Narrows the list's font where "Custom" and the built-in presets' names
  // would not fit its width at the layout's scale, as the layout does for
  // its labels (the list's arrow takes more of it in some styles).
  void FitPresetList();
  // The preset shown in the list, or nullptr for "Custom".
  const TPreset* ShownPreset() const;
  // Whether name may be given to a preset the user saves (or renames keep
  // to): one that cannot be a name, or is a built-in one's, is refused in
  // the error box; one a saved preset other than keep has is taken once
  // the user says to replace it.
  bool MayNamePreset(const QString& name, const QString& keep);
  // Changes the saved presets in the store by change, shows a failure of
  // it in the error box, and reads the presets anew.
  void ChangePresets(const std::function<void()>& change);
  // The saved presets skipped, in the error box, once a run of the program.
  void WarnOfSkippedPresets();

  TProgressForm& progress_;
  TPresetList presets_;
  QString chosenPreset_;  // the name last chosen or saved
  bool presetsWarned_ = false;
  TMainFormFit fit_{0.0, {}, {}};
  QMargins fittedFrame_;  // the frame the last fit reckoned with
  bool followsScreen_ = false;
  TBackgroundRun run_;
  TWindowHost host_{*this, progress_, run_};
  bool closeAfterRun_ = false;
  bool running_ = false;  // from Convert until the run's end is shown
};

}  // namespace quorvel::ui

/*
 * Builds the main window and carries out what its buttons do. The constructor makes the
 * components, fits them to the screen, then makes the stored choices and connects signals to
 * slots. Convert checks the run's choices, reads the controls into one request and hands it to
 * run_, whose Finished signal leads to RunFinished for the report or the error. running_ and
 * runChoices together decide which controls are enabled, so code that changes running_ calls
 * EnableControls afterwards. A change in runChoices arrives through its Changed signal, which
 * refreshes the output texts, the size controls and the preset shown.
 */
#include "ui/main_form.h"

#include <QAction>
#include <QDesktopServices>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "core/paths.h"
#include "ui/dialogs.h"
#include "ui/options_dialog.h"
#include "ui/screen_fit.h"
#include "ui/start_folder.h"

namespace quorvel::ui {
namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);

// Works on a copy of the widget's palette and gives it back, so the other colour roles stay as
// they were. Without a colour group, setColor covers the active, inactive and disabled states
// alike, so the text keeps this colour when the widget is disabled.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// The components are made here with their look; where each lies, its
// font and its picture are the layout's (main_form_layout.h).
template <typename Label>
Label* Named(Label* label, const char* name) {
  // The label is returned as its own type, so a THintLabel or TClickLabel can be assigned to its
  // member without a cast. The object name is what findChild looks for.
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Labels paint the window's silver behind their text.
  label->setAutoFillBackground(true);
  return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  return Named(new QLabel(text, parent), name);
}

THintLabel* MakeHintLabel(QWidget* parent, const char* name, const QString& hint) {
  return Named(new THintLabel(QStringLiteral("?"), hint, parent), name);
}

// Drawn unscaled from the top-left corner and clipped to the box.
QLabel* MakePicture(QWidget* parent, const char* name) {
  auto* box = new QLabel(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return box;
}

// A slider's value as a number beside it, kept in step with it both ways.
QSpinBox* MakeValueBox(QWidget* parent, const char* name, QSlider& slider) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The range goes in before the value: a new QSpinBox accepts 0 to 99, so a slider standing at
  // 100 would otherwise be shown as 99. The range is copied once here, so a later change of the
  // slider's range would not reach the box.
  box->setRange(slider.minimum(), slider.maximum());
  box->setSuffix(QStringLiteral(" %"));
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setValue(slider.value());
  // The two connections do not chase each other, because valueChanged is emitted only on a real
  // change. Moving the slider from 40 to 55 sets the box to 55; the box then sets the slider to
  // 55, which it already holds, and the exchange ends.
  QObject::connect(&slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
  QObject::connect(box, &QSpinBox::valueChanged, &slider, &QSlider::setValue);
  return box;
}

// Fits any control whose constructor can be called with the parent alone; the parent then owns the
// control.
template <typename Control>
Control* MakeControl(QWidget* parent, const char* name) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

TFlatButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new TFlatButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

// The order matters, as the component pointers hold nothing usable until they are assigned.
// Components come before FitToScreen, which places them; runChoices before ShowRunChoices, which
// reads it; presetStore before ShowPresets; and settingsStore last, as its list takes the finished
// pointers. progress is kept by reference, while settings is handed on to the two stores.
TQuorvelMainForm::TQuorvelMainForm(TProgressForm& progress, QSettings& settings, QWidget* parent)
    : QWidget(parent), progress_(progress) {
  setObjectName(QStringLiteral("QuorvelMainForm"));
  // Close box only. A normal window rather than a tool window, so that it
  // keeps a taskbar entry to come back from minimised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Quorvel"));
  move(261, 126);
  // Set before the children are made; they inherit these colours unless they are given their own,
  // as the folder tree is below.
  QPalette silver = palette();
  silver.setColor(QPalette::Window, kSilver);
  silver.setColor(QPalette::Button, kSilver);
  setPalette(silver);
  setAutoFillBackground(true);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  scrollArea = new TFittingScrollArea(this);
  scrollArea->setObjectName(QStringLiteral("MainFormScrollArea"));
  // The scroll area leaves content at its own size instead of stretching it to the viewport.
  // Scroll bars depend on this, since content has to be able to stay larger than the visible part.
  scrollArea->setWidgetResizable(false);
  frame->addWidget(scrollArea);
  // Made without a parent, so nothing owns it until scrollArea->setWidget takes it over further
  // down.
  content = new QWidget;
  content->setObjectName(QStringLiteral("MainFormContent"));
  QWidget* const at = content;

  // In the layout's order, so that later ones lie on top.
  logoPanel = MakeShape(QStringLiteral("Panel1"), Qt::white, at);
  // The logo and the link are children of logoPanel rather than of content, so their positions
  // count from the panel's corner and they are clipped to it.
  makerLogo = MakePicture(logoPanel, "Image1");
  homePageLink = Named(new TClickLabel(QStringLiteral("Visit Homepage"), logoPanel), "Label3");
  // Undoes the fill that Named turned on, so that the panel's white shows behind the link instead
  // of the window's silver.
  homePageLink->setAutoFillBackground(false);
  SetTextColour(homePageLink, Qt::blue);
  homePageLink->setCursor(Qt::PointingHandCursor);
  closeButton = MakeButton(at, "JvTransparentButton2", QStringLiteral("Close"));
  topRule = MakeShape(QStringLiteral("Shape1"), kGrey, at);
  folderTree = MakeControl<TShellTreeView>(at, "ShellTreeView1");
  QPalette white = folderTree->palette();
  white.setColor(QPalette::Base, Qt::white);
  folderTree->setPalette(white);
  folderCaption = MakeLabel(at, "Label1", QStringLiteral("Choose Directory:"));
  qualityCaption = MakeLabel(at, "Label2", QStringLiteral("New Quality:"));
  qualitySlider = MakeControl<TTrackBar>(at, "TrackBar1");
  qualityScaleLow = MakeLabel(at, "Label4", QStringLiteral("0 %"));
  qualityScaleHigh = MakeLabel(at, "Label5", QStringLiteral("100 %"));
  qualityScaleMiddle = MakeLabel(at, "Label6", QStringLiteral("50 %"));
  sizeCaption = MakeLabel(at, "Label7", QStringLiteral("New Size:"));
  sizeSlider = MakeControl<TTrackBar>(at, "TrackBar2");
  sizeScaleLow = MakeLabel(at, "Label8", QStringLiteral("0 %"));
  sizeScaleMiddle = MakeLabel(at, "Label9", QStringLiteral("50 %"));
  sizeScaleHigh = MakeLabel(at, "Label10", QStringLiteral("100 %"));
  bottomRule = MakeShape(QStringLiteral("Shape2"), kGrey, at);
  convertButton = MakeButton(at, "JvTransparentButton1", QStringLiteral("Convert"));
  relativeCaption = MakeLabel(at, "Label11", QStringLiteral("relative:"));
  absoluteCaption = MakeLabel(at, "Label12", QStringLiteral("absolute"));
  widthCaption = MakeLabel(at, "Label13", QStringLiteral("Width (px):"));
  heightCaption = MakeLabel(at, "Label14", QStringLiteral("Height (px):"));
  widthBox = MakeControl<TIntegerEdit>(at, "JvIntegerEdit1");
  heightBox = MakeControl<TIntegerEdit>(at, "JvIntegerEdit2");
  thresholdCaption = MakeLabel(at, "Label15", QStringLiteral("All images lager than (px): "));
  thresholdBox = MakeControl<TIntegerEdit>(at, "JvIntegerEdit3");
  // The toggled labels let the window show through and are always black.
  const auto makeToggled = [&](const char* name, const QString& text) {
    QLabel* label = MakeLabel(at, name, text);
    label->setAutoFillBackground(false);
    SetTextColour(label, Qt::black);
    return label;
  };
  widthAutoLabel = makeToggled("WidthAutoLabel", QStringLiteral("Auto"));
  heightAutoLabel = makeToggled("HeightAutoLabel", QStringLiteral("Auto"));
  allImagesLabel = makeToggled("AllImagesLabel", QStringLiteral("All Images"));
  disclaimerLabel = MakeLabel(at, "Label16", QStringLiteral("Use it on your own risk!"));
  widthHint = MakeHintLabel(at, "Label17", QStringLiteral("Auto: Width is propotional to height."));
  heightHint = MakeHintLabel(at, "Label18", QStringLiteral("Auto: Height is propotional to width."));
  secondLogo = MakePicture(at, "Image2");
  thirdLogoGround = MakeShape(QStringLiteral("Shape3"), Qt::white, at);
  thirdLogo = MakePicture(at, "Image3");
  logoDivider = MakeShape(QStringLiteral("Shape4"), kGrey, at);
  folderHint = MakeHintLabel(at, "Label19", QString());  // ShowRunChoices
  panelDivider = MakeShape(QStringLiteral("Shape5"), kGrey, at);
  optionsButton = MakeButton(at, "OptionsButton", QStringLiteral("Options..."));
  outputPlaceLabel = Named(new TElidedLabel(at), "OutputPlaceLabel");
  outputPlaceLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);  // under the Options button
  folderPathField = MakeControl<QLineEdit>(at, "FolderPathField");
  qualityValueBox = MakeValueBox(at, "QualityValueBox", *qualitySlider);
  sizeValueBox = MakeValueBox(at, "SizeValueBox", *sizeSlider);
  presetCaption = MakeLabel(at, "PresetCaption", QStringLiteral("Preset:"));
  presetList = MakeControl<QComboBox>(at, "PresetList");
  presetButton = MakeButton(at, "PresetButton", QStringLiteral("..."));
  previewButton = MakeButton(at, "PreviewButton", QStringLiteral("Preview..."));
  scrollArea->setWidget(content);
  // The first fit. fit_ starts with a scale of 0.0, so any real scale differs from it and the
  // components get placed.
  FitToScreen();

  // These objects are children of the window and are deleted with it by Qt, after the destructor's
  // body has run and the unique_ptr members are gone.
  runChoices = new TRunChoices(this);
  reportForm = new TReportForm(this);
  lastFolder = new TLastFolder(*folderTree, this);
  presetMenu = new QMenu(this);
  presetMenu->setObjectName(QStringLiteral("PresetMenu"));
  const auto addAction = [this](const char* name, const QString& text) {
    QAction* action = presetMenu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  saveAsPresetAction = addAction("SaveAsPresetAction", QStringLiteral("&Save as preset…"));
  renamePresetAction = addAction("RenamePresetAction", QStringLiteral("&Rename…"));
  deletePresetAction = addAction("DeletePresetAction", QStringLiteral("&Delete…"));
  presetMenu->addSeparator();
  builtInPresetNote = addAction("BuiltInPresetNote", QStringLiteral("Built-in presets cannot be renamed or deleted"));
  // Disabled, so it can be read in the menu but not chosen.
  builtInPresetNote->setEnabled(false);
  presetStore = std::make_unique<TPresetStore>(settings);

  connect(homePageLink, &TClickLabel::clicked, this, &TQuorvelMainForm::HomePageLinkClick);
  connect(closeButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::CloseButtonClick);
  connect(convertButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::ConvertButtonClick);
  connect(optionsButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::OptionsButtonClick);
  connect(previewButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::PreviewButtonClick);
  connect(widthBox, &QLineEdit::textChanged, this, &TQuorvelMainForm::WidthBoxChange);
  connect(heightBox, &QLineEdit::textChanged, this, &TQuorvelMainForm::HeightBoxChange);
  connect(thresholdBox, &QLineEdit::textChanged, this, &TQuorvelMainForm::ThresholdBoxChange);
  connect(folderPathField, &QLineEdit::returnPressed, this, &TQuorvelMainForm::FolderPathFieldEnter);
  // The field shows the folder selected, however it was selected; what was
  // typed and refused stays until the tree is clicked or Esc is pressed.
  const auto showFolder = [this] { folderPathField->setText(folderTree->Folder()); };
  // Two signals are needed. currentItemChanged covers selection by mouse, keyboard or program, but
  // stays silent when the current item is clicked again; itemClicked covers that case, so the
  // click still replaces a refused path in the field.
  connect(folderTree, &QTreeWidget::currentItemChanged, folderPathField, showFolder);
  connect(folderTree, &QTreeWidget::itemClicked, folderPathField, showFolder);
  auto* revert = new QAction(folderPathField);
  revert->setShortcut(Qt::Key_Escape);
  // The shortcut works only while the field itself has the focus, so Esc keeps its usual meaning
  // elsewhere in the window.
  revert->setShortcutContext(Qt::WidgetShortcut);
  folderPathField->addAction(revert);
  connect(revert, &QAction::triggered, folderPathField, showFolder);
  showFolder();
  connect(runChoices, &TRunChoices::Changed, this, &TQuorvelMainForm::ShowRunChoices);
  ShowRunChoices();
  // activated is emitted for the user's choice only, not when the program sets the current index.
  // The list can therefore be made to show a preset without that preset being applied to the
  // window.
  connect(presetList, &QComboBox::activated, this, &TQuorvelMainForm::PresetListActivated);
  connect(presetButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::PresetButtonClick);
  connect(saveAsPresetAction, &QAction::triggered, this, &TQuorvelMainForm::SaveAsPresetClick);
  connect(renamePresetAction, &QAction::triggered, this, &TQuorvelMainForm::RenamePresetClick);
  connect(deletePresetAction, &QAction::triggered, this, &TQuorvelMainForm::DeletePresetClick);
  // Any value a preset holds, changed, may make the window another preset.
  connect(runChoices, &TRunChoices::Changed, this, &TQuorvelMainForm::ShowCurrentPreset);
  // Each entry of WindowValues names its control by object name, and the control must be a slider
  // or a line edit inside content. For any other kind the second cast yields nullptr and no
  // connection is made, so changes to it would not update the preset shown. PresetChoices reads
  // the same table, so a new entry reaches both places.
  for (const TWindowValue& value : WindowValues()) {
    QWidget* control = content->findChild<QWidget*>(QString::fromLatin1(value.component));
    if (auto* slider = qobject_cast<QSlider*>(control)) {
      connect(slider, &QSlider::valueChanged, this, &TQuorvelMainForm::ShowCurrentPreset);
    } else {
      connect(qobject_cast<QLineEdit*>(control), &QLineEdit::textChanged, this, &TQuorvelMainForm::ShowCurrentPreset);
    }
  }
  ShowPresets();

  folderTree->setFocusPolicy(Qt::StrongFocus);
  // The designed order with each new control beside its own, then the
  // buttons and the link, so that the whole window works from the keyboard.
  QWidget* const tabOrder[] = {folderPathField, folderTree,    qualitySlider, qualityValueBox, sizeSlider,
                               sizeValueBox,    widthBox,      heightBox,     thresholdBox,    presetList,
                               presetButton,    optionsButton, previewButton, convertButton,   closeButton,
                               homePageLink};
  // Each call puts one control directly after the one before it, so the pairs must be linked from
  // front to back: folderPathField to folderTree, then folderTree to qualitySlider, and so on to
  // the link.
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  // What a screen reader says of each control; buttons and the link say
  // their text.
  folderTree->setAccessibleName(QStringLiteral("Folder to convert"));
  folderPathField->setAccessibleName(QStringLiteral("Path of the folder to convert"));
  folderPathField->setToolTip(QStringLiteral("Type or paste a folder's path and press Enter to select it"));
  qualitySlider->setAccessibleName(QStringLiteral("New quality, in percent"));
  NameNumberBox(*qualityValueBox, QStringLiteral("New quality, in percent, as a number"));
  sizeSlider->setAccessibleName(QStringLiteral("New size, relative, in percent"));
  NameNumberBox(*sizeValueBox, QStringLiteral("New size, relative, in percent, as a number"));
  widthBox->setAccessibleName(QStringLiteral("New width in pixels, 0 for Auto"));
  heightBox->setAccessibleName(QStringLiteral("New height in pixels, 0 for Auto"));
  thresholdBox->setAccessibleName(QStringLiteral("Convert images larger than, in pixels, 0 for all images"));
  presetList->setAccessibleName(QStringLiteral("Preset"));
  presetButton->setAccessibleName(QStringLiteral("Presets: save as preset, rename, delete"));
  presetButton->setToolTip(QStringLiteral("Save as preset, rename or delete a preset"));
  homePageLink->setAccessibleName(homePageLink->text());

  // The designed first control, not the link that happens to be made first.
  folderTree->setFocus();
  setAcceptDrops(true);
  // The progress form does not touch the run itself: its request to cancel goes to run_, and the
  // window hears of the end through Finished. As the window is the receiver, RunFinished runs on
  // the window's thread, whichever thread emits the signal.
  connect(&progress_, &TProgressForm::CancelRequested, &run_, &TBackgroundRun::RequestStop);
  connect(&run_, &TBackgroundRun::Finished, this, &TQuorvelMainForm::RunFinished);

  // The stored values, in the order they are saved; each is keyed by its
  // control's object name ("TrackBar1_Position").
  settingsStore = std::make_unique<TFormStorage>(*this, settings, QStringLiteral("TQuorvelMainForm"),
                                                 std::vector<TStoredProperty>{
                                                     {folderTree, "Root"},
                                                     {widthBox, "Value"},
                                                     {heightBox, "Value"},
                                                     {qualitySlider, "Position"},
                                                     {sizeSlider, "Position"},
                                                     {thresholdBox, "Value"},
                                                     {runChoices, "Metadata"},
                                                     {runChoices, "KeepTree"},
                                                     {runChoices, "KeepDates"},
                                                     {runChoices, "FitInsideBox"},
                                                     {runChoices, "LongEdge"},
                                                     {runChoices, "MaxFileKilobytes"},
                                                     {runChoices, "IntoOtherFolder"},
                                                     {runChoices, "OtherFolder"},
                                                     {runChoices, "Formats"},
                                                     {runChoices, "FailOnDamage"},
                                                     {runChoices, "NamePattern"},
                                                     {runChoices, "Beside"},
                                                     {runChoices, "OptimizeHuffman"},
                                                     {runChoices, "Progressive"},
                                                     {runChoices, "Subsampling"},
                                                     {lastFolder, "Path"},
                                                 });
}

// Called in the destructor's body, while the controls and the other members the store was given
// still exist.
TQuorvelMainForm::~TQuorvelMainForm() { settingsStore->OnDestroy(); }

// Each entry of WindowValues pairs a control's property with a field of TPresetChoices: the
// property is read by name, turned into an int and written through the pointer to member. The
// control must exist in content, as the result of findChild is used at once. runChoices then takes
// these values and returns the complete set.
TPresetChoices TQuorvelMainForm::PresetChoices() const {
  TPresetChoices controls;
  for (const TWindowValue& value : WindowValues()) {
    controls.*value.field = content->findChild<QWidget*>(QString::fromLatin1(value.component))
                                ->property(value.property)
                                .toInt();
  }
  return runChoices->PresetChoices(controls);
}

// Builds on PresetChoices, so a run and a preset saved at the same moment use the same control
// values. The folder is added afterwards because it is not part of a preset.
TConversionRequest TQuorvelMainForm::ReadSettings() const {
  TConversionRequest request = runChoices->Request(PresetChoices());
  request.Folder = folderTree->Folder().toStdString();
  return request;
}

void TQuorvelMainForm::ConvertButtonClick() {
  if (run_.Running()) return;
  // Checked before anything is changed, so a refusal leaves the previous report open and the
  // controls enabled.
  if (const QString problem = runChoices->Problem(); !problem.isEmpty()) {
    ErrorBox(this, problem);
    return;
  }
  const TConversionRequest request = ReadSettings();
  // The last run's report would stand beside this run's question.
  reportForm->close();
  // Set before EnableControls, which reads it, and before Start, so the controls are already
  // disabled when the run begins.
  running_ = true;
  EnableControls();
  // Shown here rather than left to the application object, so that the
  // failure does not unwind through Qt's own frames.
  try {
    run_.Start(host_, request);
  } catch (const std::exception& failure) {
    // A Start that throws would otherwise leave running_ true and the controls disabled with no
    // run to end. The flag is cleared before the error box so that the window is usable again
    // behind it.
    running_ = false;
    EnableControls();
    ErrorBox(this, QString::fromUtf8(failure.what()));
  }
}

// Ends what ConvertButtonClick began. The controls come back first, whatever the outcome; then
// comes either the failure or the report, and the report appears only for a confirmed run. When
// the window is waiting to close, the report is left out but a failure is still shown.
void TQuorvelMainForm::RunFinished(const QString& failure) {
  running_ = false;
  EnableControls();
  // A folder asked about and declined is not the last one converted.
  if (run_.Record().confirmed) lastFolder->Remember(QString::fromStdString(run_.Record().folder));
  if (!failure.isEmpty()) {
    ErrorBox(this, failure);
  } else if (run_.Record().confirmed && !closeAfterRun_) {
    reportForm->ShowReport(run_.Record());
  }
  // Comes last because closing saves the settings, and the path held by lastFolder is among them:
  // Remember must already have run for the new folder to be stored.
  if (closeAfterRun_) close();
}

// Works out the state anew from running_ and the long edge rather than toggling it, so it may be
// called at any time and repeatedly. The preview and Close buttons are not in the lists and stay
// usable during a run.
void TQuorvelMainForm::EnableControls() {
  for (QWidget* control : std::initializer_list<QWidget*>{folderPathField, folderTree, qualitySlider, qualityValueBox,
                                                          thresholdBox, presetList, presetButton, optionsButton,
                                                          convertButton}) {
    control->setEnabled(!running_);
  }
  // A long edge chosen in Options takes the place of the size the window
  // sets.
  const int longEdge = runChoices->LongEdge();
  const QString why = longEdge > 0 ? QStringLiteral("Options: the long edge becomes %1 pixels").arg(longEdge) : QString();
  for (QWidget* control : std::initializer_list<QWidget*>{sizeSlider, sizeValueBox, widthBox, heightBox}) {
    control->setEnabled(!running_ && longEdge == 0);
    control->setToolTip(why);
  }
}

// A new dialog is made at each click and deletes itself when closed, so no pointer to it is kept.
// open returns at once, without waiting for an answer: the dialog is given runChoices itself, and
// the window learns of changes through the Changed signal.
void TQuorvelMainForm::OptionsButtonClick() {
  auto* dialog = new TOptionsDialog(*runChoices, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void TQuorvelMainForm::PreviewButtonClick() {
  if (previewDialog == nullptr) {
    // The dialog gets a function instead of a finished request, so it can read the current
    // settings whenever it needs them. Creation and connections sit under the same nullptr check,
    // as connecting again at every click would call SettingsChanged several times for one change.
    previewDialog = new TPreviewDialog([this] { return ReadSettings(); }, this);
    // Every control the run's request is read from.
    const auto changed = [this] { previewDialog->SettingsChanged(); };
    connect(qualitySlider, &QSlider::valueChanged, previewDialog, changed);
    connect(sizeSlider, &QSlider::valueChanged, previewDialog, changed);
    for (QLineEdit* box : {widthBox, heightBox, thresholdBox}) {
      connect(box, &QLineEdit::textChanged, previewDialog, changed);
    }
    connect(folderTree, &QTreeWidget::currentItemChanged, previewDialog, changed);
    connect(runChoices, &TRunChoices::Changed, previewDialog, changed);
  }
  // show brings back a hidden preview; raise and activateWindow matter when it is already open
  // behind another window.
  previewDialog->show();
  previewDialog->raise();
  previewDialog->activateWindow();
}

void TQuorvelMainForm::FolderPathFieldEnter() {
  // An empty result means that the folder was selected. The tree's currentItemChanged then puts
  // the selected folder's path into the field, so the field is not set here.
  const QString problem = SelectTypedFolder(*folderTree, folderPathField->text());
  if (!problem.isEmpty()) ErrorBox(this, problem);
}

// Rewrites the texts in full from runChoices, so nothing depends on what was shown before. Three
// questions decide them: beside the sources or not, which folder, and one folder or sub-folders; a
// name pattern is appended if there is one.
void TQuorvelMainForm::ShowRunChoices() {
  EnableControls();
  const QString separator = QString::fromStdString(std::string(1, kPathSeparator));
  // Passes the length along with the data, so the name need not end in a null character.
  const QString downsampeled = QString::fromUtf8(kOutputFolderName.data(), kOutputFolderName.size());
  const bool beside = runChoices->Beside();
  // Another folder counts only when it is both switched on and named. Switched on with an empty
  // name, the texts still give the default sub-folder.
  const bool other = runChoices->IntoOtherFolder() && !runChoices->OtherFolder().isEmpty();
  const QString into = other ? runChoices->OtherFolder() : downsampeled;
  const bool tree = runChoices->KeepTree();
  const QString pattern = runChoices->NamePattern();
  const QString named = pattern.isEmpty() ? QString() : QStringLiteral(", as ") + pattern;
  // Beside the sources, neither the folder nor the sub-folder choice plays a part, so this case
  // sets its own texts and returns before they are used.
  if (beside) {
    outputPlaceLabel->SetFullText(QStringLiteral("Beside the pictures") + named);
    outputPlaceLabel->setToolTip(
        pattern.isEmpty()
            ? QStringLiteral("The pictures go next to their sources under their own names, which is refused: "
                             "Options: Name the pictures.")
            : QStringLiteral("The pictures go next to their sources, named ") + pattern +
                  QStringLiteral("; a run where one would take the name of a file there is refused."));
    folderHint->setToolTip(QStringLiteral("Smaller images will be saved beside their originals, named ") +
                           (pattern.isEmpty() ? QStringLiteral("as they are") : pattern));
    return;
  }
  // With another folder D, sub-folders kept and the pattern P, the line reads "Into D, in
  // sub-folders, as P". Without a pattern, and with one folder for everything, it reads "Into D,
  // one folder".
  outputPlaceLabel->SetFullText(QStringLiteral("Into ") + into +
                                (tree ? QStringLiteral(", in sub-folders") : QStringLiteral(", one folder")) + named);
  outputPlaceLabel->setToolTip(
      (other ? QStringLiteral("The pictures go into ") + into
             : QStringLiteral("The pictures go into the sub-folder ") + downsampeled +
                   QStringLiteral(" of the folder converted")) +
      (tree ? QStringLiteral(", each under its sub-folder's path")
            : QStringLiteral(", all in one folder: pictures of the same name replace each other (Options: Keep "
                             "the sub-folders)")) +
      (pattern.isEmpty() ? QString() : QStringLiteral(", named ") + pattern) + QLatin1Char('.'));
  folderHint->setToolTip(other ? QStringLiteral("Smaller images will be saved in the directory ") + into + separator +
                                     QStringLiteral("....")
                               : QStringLiteral("Smaller images will be saved in the sub-directory [directory "
                                                "you've choosen]") +
                                     separator + downsampeled + separator + QStringLiteral("...."));
}

// Asks FitMainForm for a scale, a visible size and a full content size, then applies them. If the
// visible size equals the content size, the window is fixed at it; otherwise it can be resized and
// scrolls. It can be repeated safely for the layout, since components are placed again only when
// the scale has changed.
void TQuorvelMainForm::FitToScreen() {
  const QMargins frame = ExpectedFrameMargins(*this);
  const double screenScale = LayoutScale();
  const TMainFormFit fit = FitMainForm(screenScale, SmallestScale(*this), ClientRoom(*this).size(),
                                       style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  fittedFrame_ = frame;
  // Compared with the previous fit, so fit_ must be replaced only after this check. The preset
  // list's font depends on the scale too and is fitted along with the layout.
  if (fit.scale != fit_.scale) {
    PlaceMainForm(*content, fit.scale);
    FitPresetList();
  }
  fit_ = fit;
  // Where the whole layout fits, a pixel lost to rounding at a fractional
  // device pixel ratio must not bring up scroll bars.
  const Qt::ScrollBarPolicy bars = fit.client == fit.content ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  scrollArea->setHorizontalScrollBarPolicy(bars);
  scrollArea->setVerticalScrollBarPolicy(bars);
  if (fit.client == fit.content) {
    // Sets the minimum and the maximum to the same size. The other branch sets both again, so a
    // window that was fixed becomes resizable when it moves to a smaller screen.
    setFixedSize(fit.client);
  } else {
    // Scrolled: the user may make it larger, up to the whole layout.
    setMinimumSize(QSize(Scaled(200, fit.scale), Scaled(150, fit.scale)).boundedTo(fit.client));
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Leaves room for both scroll bars beside the whole layout: with bars of 16 pixels, content of
    // 600 by 500 allows a window of up to 616 by 516. The limits are set before resize, which
    // would otherwise be held to those of the previous fit.
    setMaximumSize(fit.content + QSize(bar, bar));
    resize(fit.client);
  }
  // A window smaller than designed is as large as the screen allows: all of
  // it goes on the screen. One the screen holds stays where it was put (the
  // restore keeps its caption on the screen).
  if (fit.scale != screenScale || fit.client != fit.content) KeepFrameOnScreen(*this);
}

// Goes through closeEvent just as the title bar's close box does, so a run in progress is asked
// about here too.
void TQuorvelMainForm::CloseButtonClick() { close(); }

void TQuorvelMainForm::HomePageLinkClick() {
  // Whether a browser could be started is not examined.
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePageUrl)));
}

// A value of 0 stands for Auto, or for all images in the threshold box, and the label is shown
// exactly then. textChanged also fires when the program sets the text, so these slots keep the
// labels right for such changes as well as for typing.
void TQuorvelMainForm::WidthBoxChange() { widthAutoLabel->setVisible(widthBox->Value() == 0); }
void TQuorvelMainForm::HeightBoxChange() { heightAutoLabel->setVisible(heightBox->Value() == 0); }
void TQuorvelMainForm::ThresholdBoxChange() { allImagesLabel->setVisible(thresholdBox->Value() == 0); }

}  // namespace quorvel::ui

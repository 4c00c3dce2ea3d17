#include "ui/main_form.h"

#include <QDesktopServices>
#include <QUrl>

#include <exception>

#include "ui/dialogs.h"
#include "ui/logos.h"
#include "ui/main_form_layout.h"
#include "ui/options_dialog.h"

namespace quorvel::ui {
namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);

QFont Underlined(QFont font) {
  font.setUnderline(true);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// The components are made here with their look; where each lies is the
// layout's (main_form_layout.h).
template <typename Label>
Label* Named(Label* label, const char* name, const QFont& font) {
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Labels paint the window's silver behind their text.
  label->setAutoFillBackground(true);
  return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font) {
  return Named(new QLabel(text, parent), name, font);
}

THintLabel* MakeHintLabel(QWidget* parent, const char* name, const QString& hint, const QFont& font) {
  return Named(new THintLabel(QStringLiteral("?"), hint, parent), name, font);
}

// Drawn unscaled from the top-left corner and clipped to the box.
QLabel* MakePicture(QWidget* parent, const char* name, const QPixmap& picture) {
  auto* box = new QLabel(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  box->setPixmap(picture);
  return box;
}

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

TQuorvelMainForm::TQuorvelMainForm(TProgressForm& progress, QSettings& settings, QWidget* parent)
    : QWidget(parent), progress_(progress), scale_(LayoutScale()) {
  setObjectName(QStringLiteral("QuorvelMainForm"));
  // Close box only, fixed size. A normal window rather than a tool window,
  // so that it keeps a taskbar entry to come back from minimised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Quorvel"));
  move(261, 126);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, kSilver);
  silver.setColor(QPalette::Button, kSilver);
  setPalette(silver);
  setAutoFillBackground(true);

  const QFont normal = FormFont(Scaled(20, scale_));
  const QFont bold = FormFont(Scaled(20, scale_), true);
  const QFont small = FormFont(Scaled(13, scale_));
  const QFont smallBold = FormFont(Scaled(13, scale_), true);
  setFont(normal);

  // In the layout's order, so that later ones lie on top.
  logoPanel = MakeShape(QStringLiteral("Panel1"), Qt::white, this);
  makerLogo = MakePicture(logoPanel, "Image1", MakerLogo(scale_));
  homePageLink = Named(new TClickLabel(QStringLiteral("Visit Homepage"), logoPanel), "Label3", Underlined(small));
  homePageLink->setAutoFillBackground(false);
  SetTextColour(homePageLink, Qt::blue);
  homePageLink->setCursor(Qt::PointingHandCursor);
  closeButton = MakeButton(this, "JvTransparentButton2", QStringLiteral("Close"));
  topRule = MakeShape(QStringLiteral("Shape1"), kGrey, this);
  folderTree = MakeControl<TShellTreeView>(this, "ShellTreeView1");
  QPalette white = folderTree->palette();
  white.setColor(QPalette::Base, Qt::white);
  folderTree->setPalette(white);
  folderCaption = MakeLabel(this, "Label1", QStringLiteral("Choose Directory:"), normal);
  qualityCaption = MakeLabel(this, "Label2", QStringLiteral("New Quality:"), normal);
  qualitySlider = MakeControl<TTrackBar>(this, "TrackBar1");
  qualityScaleLow = MakeLabel(this, "Label4", QStringLiteral("0 %"), normal);
  qualityScaleHigh = MakeLabel(this, "Label5", QStringLiteral("100 %"), normal);
  qualityScaleMiddle = MakeLabel(this, "Label6", QStringLiteral("50 %"), normal);
  sizeCaption = MakeLabel(this, "Label7", QStringLiteral("New Size:"), normal);
  sizeSlider = MakeControl<TTrackBar>(this, "TrackBar2");
  sizeScaleLow = MakeLabel(this, "Label8", QStringLiteral("0 %"), normal);
  sizeScaleMiddle = MakeLabel(this, "Label9", QStringLiteral("50 %"), normal);
  sizeScaleHigh = MakeLabel(this, "Label10", QStringLiteral("100 %"), normal);
  bottomRule = MakeShape(QStringLiteral("Shape2"), kGrey, this);
  convertButton = MakeButton(this, "JvTransparentButton1", QStringLiteral("Convert"));
  convertButton->setFont(bold);
  relativeCaption = MakeLabel(this, "Label11", QStringLiteral("relative:"), smallBold);
  absoluteCaption = MakeLabel(this, "Label12", QStringLiteral("absolute"), smallBold);
  widthCaption = MakeLabel(this, "Label13", QStringLiteral("Width (px):"), normal);
  heightCaption = MakeLabel(this, "Label14", QStringLiteral("Height (px):"), normal);
  widthBox = MakeControl<TIntegerEdit>(this, "JvIntegerEdit1");
  heightBox = MakeControl<TIntegerEdit>(this, "JvIntegerEdit2");
  thresholdCaption = MakeLabel(this, "Label15", QStringLiteral("All images lager than (px): "), normal);
  thresholdBox = MakeControl<TIntegerEdit>(this, "JvIntegerEdit3");
  // The toggled labels let the window show through and are always black.
  const auto makeToggled = [&](const char* name, const QString& text) {
    QLabel* label = MakeLabel(this, name, text, small);
    label->setAutoFillBackground(false);
    SetTextColour(label, Qt::black);
    return label;
  };
  widthAutoLabel = makeToggled("WidthAutoLabel", QStringLiteral("Auto"));
  heightAutoLabel = makeToggled("HeightAutoLabel", QStringLiteral("Auto"));
  allImagesLabel = makeToggled("AllImagesLabel", QStringLiteral("All Images"));
  disclaimerLabel = MakeLabel(this, "Label16", QStringLiteral("Use it on your own risk!"), small);
  widthHint = MakeHintLabel(this, "Label17", QStringLiteral("Auto: Width is propotional to height."), Underlined(small));
  heightHint = MakeHintLabel(this, "Label18", QStringLiteral("Auto: Height is propotional to width."), Underlined(small));
  secondLogo = MakePicture(this, "Image2", SecondLogo(scale_));
  thirdLogoGround = MakeShape(QStringLiteral("Shape3"), Qt::white, this);
  thirdLogo = MakePicture(this, "Image3", ThirdLogo(scale_));
  logoDivider = MakeShape(QStringLiteral("Shape4"), kGrey, this);
  folderHint = MakeHintLabel(
      this, "Label19",
      QStringLiteral("Smaller images will be saved in the sub-directory [directory you've choosen]\\downsampled\\...."),
      Underlined(normal));
  panelDivider = MakeShape(QStringLiteral("Shape5"), kGrey, this);
  optionsButton = MakeButton(this, "OptionsButton", QStringLiteral("Options..."));
  PlaceMainForm(*this, scale_);

  runChoices = new TRunChoices(this);
  reportForm = new TReportForm(this);
  lastFolder = new TLastFolder(*folderTree, this);

  connect(homePageLink, &TClickLabel::clicked, this, &TQuorvelMainForm::HomePageLinkClick);
  connect(closeButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::CloseButtonClick);
  connect(convertButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::ConvertButtonClick);
  connect(optionsButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::OptionsButtonClick);
  connect(widthBox, &QLineEdit::textChanged, this, &TQuorvelMainForm::WidthBoxChange);
  connect(heightBox, &QLineEdit::textChanged, this, &TQuorvelMainForm::HeightBoxChange);
  connect(thresholdBox, &QLineEdit::textChanged, this, &TQuorvelMainForm::ThresholdBoxChange);

  folderTree->setFocusPolicy(Qt::StrongFocus);
  // The designed order, then the buttons and the link, so that the whole
  // window works from the keyboard.
  QWidget* const tabOrder[] = {folderTree,   qualitySlider, sizeSlider,    widthBox,    heightBox,
                               thresholdBox, optionsButton, convertButton, closeButton, homePageLink};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  // What a screen reader says of each control; buttons and the link say
  // their text.
  folderTree->setAccessibleName(QStringLiteral("Folder to convert"));
  qualitySlider->setAccessibleName(QStringLiteral("New quality, in percent"));
  sizeSlider->setAccessibleName(QStringLiteral("New size, relative, in percent"));
  widthBox->setAccessibleName(QStringLiteral("New width in pixels, 0 for Auto"));
  heightBox->setAccessibleName(QStringLiteral("New height in pixels, 0 for Auto"));
  thresholdBox->setAccessibleName(QStringLiteral("Convert images larger than, in pixels, 0 for all images"));
  homePageLink->setAccessibleName(homePageLink->text());

  // The designed first control, not the link that happens to be made first.
  folderTree->setFocus();
  setAcceptDrops(true);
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
                                                     {runChoices, "IntoOtherFolder"},
                                                     {runChoices, "OtherFolder"},
                                                     {runChoices, "Formats"},
                                                     {lastFolder, "Path"},
                                                 });
}

TQuorvelMainForm::~TQuorvelMainForm() { settingsStore->OnDestroy(); }

TConversionRequest TQuorvelMainForm::ReadSettings() const {
  TConversionRequest request = runChoices->Request();
  request.Folder = folderTree->Folder().toStdString();
  request.Quality = qualitySlider->value();
  request.RelativePercent = sizeSlider->value();
  request.TargetWidth = widthBox->Value();
  request.TargetHeight = heightBox->Value();
  request.SizeThreshold = thresholdBox->Value();
  return request;
}

void TQuorvelMainForm::ConvertButtonClick() {
  if (run_.Running()) return;
  if (const QString problem = runChoices->Problem(); !problem.isEmpty()) {
    ErrorBox(this, problem);
    return;
  }
  const TConversionRequest request = ReadSettings();
  SetRunning(true);
  // Shown here rather than left to the application object, so that the
  // failure does not unwind through Qt's own frames.
  try {
    run_.Start(host_, request);
  } catch (const std::exception& failure) {
    SetRunning(false);
    ErrorBox(this, QString::fromUtf8(failure.what()));
  }
}

void TQuorvelMainForm::RunFinished(const QString& failure) {
  SetRunning(false);
  // A folder asked about and declined is not the last one converted.
  if (run_.Record().confirmed) lastFolder->Remember(QString::fromStdString(run_.Record().folder));
  if (!failure.isEmpty()) {
    ErrorBox(this, failure);
  } else if (run_.Record().confirmed && !closeAfterRun_) {
    reportForm->ShowReport(run_.Record());
  }
  if (closeAfterRun_) close();
}

void TQuorvelMainForm::SetRunning(bool running) {
  for (QWidget* control : std::initializer_list<QWidget*>{folderTree, qualitySlider, sizeSlider, widthBox, heightBox,
                                                          thresholdBox, optionsButton, convertButton}) {
    control->setEnabled(!running);
  }
}

void TQuorvelMainForm::OptionsButtonClick() {
  auto* dialog = new TOptionsDialog(*runChoices, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void TQuorvelMainForm::CloseButtonClick() { close(); }

void TQuorvelMainForm::HomePageLinkClick() {
  // Whether a browser could be started is not examined.
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePageUrl)));
}

void TQuorvelMainForm::WidthBoxChange() { widthAutoLabel->setVisible(widthBox->Value() == 0); }
void TQuorvelMainForm::HeightBoxChange() { heightAutoLabel->setVisible(heightBox->Value() == 0); }
void TQuorvelMainForm::ThresholdBoxChange() { allImagesLabel->setVisible(thresholdBox->Value() == 0); }

}  // namespace quorvel::ui

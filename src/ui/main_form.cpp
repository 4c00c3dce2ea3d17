#include "ui/main_form.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <exception>

#include "core/paths.h"
#include "ui/dialogs.h"
#include "ui/options_dialog.h"
#include "ui/start_folder.h"

namespace quorvel::ui {
namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);

// The three logos are our own drawings at their designed sizes (pixels at
// 96 dots per inch), made at the layout's scale.
QPixmap Canvas(int width, int height, double scale, QPainter& painter) {
  // In the screen's own pixels, so that a scaled screen shows them sharp.
  const qreal pixelRatio = qGuiApp->devicePixelRatio();
  QPixmap picture(Scaled(width, scale * pixelRatio), Scaled(height, scale * pixelRatio));
  picture.setDevicePixelRatio(pixelRatio);
  picture.fill(Qt::white);
  painter.begin(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  return picture;
}

void DrawLandscape(QPainter& painter, const QRectF& frame) {
  painter.setPen(Qt::NoPen);
  QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(190, 220, 245));
  painter.fillRect(frame, sky);
  painter.setBrush(QColor(250, 200, 40));
  painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.3),
                      frame.height() * 0.14, frame.height() * 0.14);
  QPainterPath hills;
  hills.moveTo(frame.bottomLeft());
  hills.lineTo(frame.left(), frame.top() + frame.height() * 0.7);
  hills.lineTo(frame.left() + frame.width() * 0.35, frame.top() + frame.height() * 0.35);
  hills.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.65);
  hills.lineTo(frame.left() + frame.width() * 0.8, frame.top() + frame.height() * 0.5);
  hills.lineTo(frame.right(), frame.top() + frame.height() * 0.7);
  hills.lineTo(frame.bottomRight());
  hills.closeSubpath();
  painter.setBrush(QColor(60, 140, 70));
  painter.drawPath(hills);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(40, 40, 40), 1.5));
  painter.drawRect(frame);
}

QPixmap MakerLogo(double scale) {  // 192 x 71, the box shows 196 x 61 of it
  QPainter painter;
  QPixmap picture = Canvas(192, 71, scale, painter);
  DrawLandscape(painter, QRectF(6, 8, 56, 42));
  DrawLandscape(painter, QRectF(18, 20, 34, 26));
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(26);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(20, 60, 130));
  painter.drawText(QRectF(70, 4, 122, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
  QFont line(QStringLiteral("DejaVu Sans"));
  line.setPixelSize(10);
  painter.setFont(line);
  painter.setPen(kGrey);
  painter.drawText(QRectF(71, 36, 121, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("pictures made small"));
  painter.end();
  return picture;
}

QPixmap SecondLogo(double scale) {  // 72 x 54
  QPainter painter;
  QPixmap picture = Canvas(72, 54, scale, painter);
  DrawLandscape(painter, QRectF(4, 4, 64, 46));
  painter.end();
  return picture;
}

QPixmap ThirdLogo(double scale) {  // 194 x 26
  QPainter painter;
  QPixmap picture = Canvas(194, 26, scale, painter);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(20, 60, 130));
  painter.drawText(QRectF(2, 0, 190, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("JPEG batch resizer"));
  painter.end();
  return picture;
}

QFont Underlined(QFont font) {
  font.setUnderline(true);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

}  // namespace

TQuorvelMainForm::TQuorvelMainForm(TProgressForm& progress, QSettings& settings, QWidget* parent)
    : QWidget(parent), progress_(progress), scale_(LayoutScale()) {
  setObjectName(QStringLiteral("QuorvelMainForm"));
  // Close box only, fixed size. A normal window rather than a tool window,
  // so that it keeps a taskbar entry to come back from minimised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Quorvel"));
  setFixedSize(Scaled(510, scale_), Scaled(580, scale_));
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

  logoPanel = MakeShape(QStringLiteral("Panel1"), Qt::white, this);
  Place(logoPanel, 205, 0, 306, 69, scale_);
  makerLogo = MakePicture(logoPanel, "Image1", MakerLogo(scale_), 5, 5, 196, 61);
  homePageLink = new TClickLabel(QStringLiteral("Visit Homepage"), logoPanel);
  homePageLink->setObjectName(QStringLiteral("Label3"));
  homePageLink->setFont(Underlined(small));
  SetTextColour(homePageLink, Qt::blue);
  homePageLink->setCursor(Qt::PointingHandCursor);
  homePageLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(homePageLink, 215, 15, 74, 13, scale_);
  FitLabel(homePageLink, homePageLink->width(), homePageLink->height());
  connect(homePageLink, &TClickLabel::clicked, this, &TQuorvelMainForm::HomePageLinkClick);

  closeButton = new TFlatButton(QStringLiteral("Close"), this);
  closeButton->setObjectName(QStringLiteral("JvTransparentButton2"));
  Place(closeButton, 35, 15, 136, 36, scale_);
  connect(closeButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::CloseButtonClick);

  topRule = MakeShape(QStringLiteral("Shape1"), kGrey, this);
  Place(topRule, 0, 70, 511, 5, scale_);

  folderTree = new TShellTreeView(this);
  folderTree->setObjectName(QStringLiteral("ShellTreeView1"));
  QPalette white = folderTree->palette();
  white.setColor(QPalette::Base, Qt::white);
  folderTree->setPalette(white);
  Place(folderTree, 10, 117, 491, 129, scale_);

  folderCaption = MakeLabel(this, "Label1", QStringLiteral("Choose Directory:"), normal, 10, 90, 126, 20);
  qualityCaption = MakeLabel(this, "Label2", QStringLiteral("New Quality:"), normal, 10, 300, 87, 20);
  qualitySlider = new TTrackBar(this);
  qualitySlider->setObjectName(QStringLiteral("TrackBar1"));
  Place(qualitySlider, 110, 300, 386, 36, scale_);
  qualityScaleLow = MakeLabel(this, "Label4", QStringLiteral("0 %"), normal, 110, 340, 27, 20);
  qualityScaleHigh = MakeLabel(this, "Label5", QStringLiteral("100 %"), normal, 460, 340, 45, 20);
  qualityScaleMiddle = MakeLabel(this, "Label6", QStringLiteral("50 %"), normal, 275, 340, 36, 20);
  sizeCaption = MakeLabel(this, "Label7", QStringLiteral("New Size:"), normal, 10, 370, 70, 20);
  sizeSlider = new TTrackBar(this);
  sizeSlider->setObjectName(QStringLiteral("TrackBar2"));
  Place(sizeSlider, 110, 385, 386, 36, scale_);
  sizeScaleLow = MakeLabel(this, "Label8", QStringLiteral("0 %"), normal, 110, 425, 27, 20);
  sizeScaleMiddle = MakeLabel(this, "Label9", QStringLiteral("50 %"), normal, 275, 425, 36, 20);
  sizeScaleHigh = MakeLabel(this, "Label10", QStringLiteral("100 %"), normal, 460, 425, 45, 20);

  bottomRule = MakeShape(QStringLiteral("Shape2"), kGrey, this);
  Place(bottomRule, 0, 520, 511, 5, scale_);

  convertButton = new TFlatButton(QStringLiteral("Convert"), this);
  convertButton->setObjectName(QStringLiteral("JvTransparentButton1"));
  convertButton->setFont(bold);
  Place(convertButton, 345, 535, 151, 36, scale_);
  connect(convertButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::ConvertButtonClick);

  relativeCaption = MakeLabel(this, "Label11", QStringLiteral("relative:"), smallBold, 110, 370, 47, 13);
  absoluteCaption = MakeLabel(this, "Label12", QStringLiteral("absolute"), smallBold, 110, 450, 49, 13);
  widthCaption = MakeLabel(this, "Label13", QStringLiteral("Width (px):"), normal, 110, 470, 75, 20);
  heightCaption = MakeLabel(this, "Label14", QStringLiteral("Height (px):"), normal, 300, 470, 81, 20);

  const auto makeEdit = [this](const char* name, int left, int top, int width, int height) {
    auto* edit = new TIntegerEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    Place(edit, left, top, width, height, scale_);
    return edit;
  };
  widthBox = makeEdit("JvIntegerEdit1", 185, 470, 111, 28);
  heightBox = makeEdit("JvIntegerEdit2", 385, 470, 116, 28);
  thresholdCaption = MakeLabel(this, "Label15", QStringLiteral("All images lager than (px): "), normal, 10, 250, 185, 20);
  thresholdBox = makeEdit("JvIntegerEdit3", 200, 250, 101, 28);

  // The toggled labels let the window show through and are always black.
  const auto makeToggled = [&](const char* name, const QString& text, int left, int top, int width) {
    QLabel* label = MakeLabel(this, name, text, small, left, top, width, 13);
    label->setAutoFillBackground(false);
    SetTextColour(label, Qt::black);
    return label;
  };
  widthAutoLabel = makeToggled("WidthAutoLabel", QStringLiteral("Auto"), 265, 500, 22);
  heightAutoLabel = makeToggled("HeightAutoLabel", QStringLiteral("Auto"), 470, 500, 22);
  allImagesLabel = makeToggled("AllImagesLabel", QStringLiteral("All Images"), 255, 280, 48);
  disclaimerLabel = MakeLabel(this, "Label16", QStringLiteral("Use it on your own risk!"), small, 0, 505, 110, 13);
  widthHint = MakeHintLabel("Label17", QStringLiteral("Auto: Width is propotional to height."), Underlined(small), 290,
                          500, 6, 13);
  heightHint = MakeHintLabel("Label18", QStringLiteral("Auto: Height is propotional to width."), Underlined(small), 495,
                          500, 6, 13);
  secondLogo = MakePicture(this, "Image2", SecondLogo(scale_), 0, 525, 95, 56);
  thirdLogoGround = MakeShape(QStringLiteral("Shape3"), Qt::white, this);
  Place(thirdLogoGround, 72, 525, 219, 55, scale_);
  thirdLogo = MakePicture(this, "Image3", ThirdLogo(scale_), 90, 540, 196, 35);
  logoDivider = MakeShape(QStringLiteral("Shape4"), kGrey, this);
  Place(logoDivider, 290, 520, 6, 61, scale_);
  folderHint = MakeHintLabel(
      "Label19",
      QStringLiteral("Smaller images will be saved in the sub-directory [directory you've choosen]\\downsampled\\...."),
      Underlined(normal), 145, 90, 9, 20);
  panelDivider = MakeShape(QStringLiteral("Shape5"), kGrey, this);
  Place(panelDivider, 200, -1, 6, 72, scale_);

  optionsButton = new TFlatButton(QStringLiteral("Options..."), this);
  optionsButton->setObjectName(QStringLiteral("OptionsButton"));
  Place(optionsButton, 380, 250, 121, 28, scale_);
  connect(optionsButton, &QAbstractButton::clicked, this, &TQuorvelMainForm::OptionsButtonClick);
  runChoices = new TRunChoices(this);
  reportForm = new TReportForm(this);
  lastFolder = new TLastFolder(*folderTree, this);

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

QLabel* TQuorvelMainForm::MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                                    int left, int top, int width, int height) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  Place(label, left, top, width, height, scale_);
  FitLabel(label, label->width(), label->height());
  return label;
}

THintLabel* TQuorvelMainForm::MakeHintLabel(const char* name, const QString& hint, const QFont& font, int left,
                                            int top, int width, int height) {
  auto* label = new THintLabel(QStringLiteral("?"), hint, this);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  Place(label, left, top, width, height, scale_);
  FitLabel(label, label->width(), label->height());
  return label;
}

QLabel* TQuorvelMainForm::MakePicture(QWidget* parent, const char* name, const QPixmap& picture, int left, int top,
                                      int width, int height) {
  // Drawn unscaled from the top-left corner and clipped to the box.
  auto* box = new QLabel(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  box->setPixmap(picture);
  Place(box, left, top, width, height, scale_);
  return box;
}

TConversionSettings TQuorvelMainForm::ReadSettings() {
  TConversionSettings settings;
  settings.Folder = folderTree->Folder().toStdString();
  settings.Quality = qualitySlider->value();
  settings.RelativePercent = sizeSlider->value();
  settings.TargetWidth = widthBox->Value();
  settings.TargetHeight = heightBox->Value();
  settings.SizeThreshold = thresholdBox->Value();
  settings.FitInsideBox = runChoices->FitInsideBox();
  return settings;
}

bool TQuorvelMainForm::AskConfirmation(const std::string& question) {
  confirmed_ = ConfirmationBox(this, QString::fromStdString(question));
  if (confirmed_) lastFolder->Remember(QString::fromStdString(report_.folder));
  return confirmed_;
}

void TQuorvelMainForm::ShowProgress(int total) {
  report_.total = total;
  started_ = std::chrono::steady_clock::now();
  progress_.ShowProgress(total);
}

void TQuorvelMainForm::ReportFile(int index, const std::string& fileName) {
  report_.done = index;
  progress_.ReportFile(index, QString::fromStdString(fileName));
}

void TQuorvelMainForm::HideProgress() {
  if (!report_.stopped) report_.done = report_.total;
  report_.elapsed = std::chrono::steady_clock::now() - started_;
  progress_.HideProgress();
}

void TQuorvelMainForm::ReportSkipped(int, const std::string& path, const std::string& reason) {
  report_.skipped.push_back(PathFromFolder(report_.folder, path) + ": " + reason);
}

void TQuorvelMainForm::ReportFailure(int, const std::string& path, const std::string& message) {
  report_.failed.push_back(PathFromFolder(report_.folder, path) + ": " + message);
}

void TQuorvelMainForm::ReportReplaced(int, const std::string& path, const std::string& earlierPath) {
  report_.replaced.push_back(PathFromFolder(report_.folder, earlierPath) + " by " +
                             PathFromFolder(report_.folder, path));
}

void TQuorvelMainForm::ReportWarning(int, const std::string& path, const std::string& message) {
  report_.warnings.push_back(PathFromFolder(report_.folder, path) + ": " + message);
}

void TQuorvelMainForm::ReportNotRead(const std::vector<TExtensionCount>& counts) { report_.notRead = counts; }

void TQuorvelMainForm::ReportOutputFolderFailed(const std::string&, const std::string& reason) {
  report_.outputFolderFailure = reason;
}

void TQuorvelMainForm::ReportStopped(int doneCount) {
  report_.stopped = true;
  report_.done = doneCount;
}

void TQuorvelMainForm::ConvertButtonClick() {
  if (run_.Running()) return;
  if (const QString problem = runChoices->Problem(); !problem.isEmpty()) {
    ErrorBox(this, problem);
    return;
  }
  const TConversionSettings settings = ReadSettings();
  const TRunOptions options = runChoices->RunOptions();
  report_ = TRunReport{};
  report_.folder = settings.Folder;
  report_.outputFolder = OutputFolderOf(settings.Folder, options);
  confirmed_ = false;
  SetRunning(true);
  // Shown here rather than left to the application object, so that the
  // failure does not unwind through Qt's own frames.
  try {
    run_.Start(settings, options);
  } catch (const std::exception& failure) {
    SetRunning(false);
    ErrorBox(this, QString::fromUtf8(failure.what()));
  }
}

void TQuorvelMainForm::RunFinished(const QString& failure) {
  SetRunning(false);
  if (!failure.isEmpty()) {
    ErrorBox(this, failure);
  } else if (confirmed_ && !closeAfterRun_) {
    reportForm->ShowReport(report_);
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

void TQuorvelMainForm::setVisible(bool visible) {
  // Restored before the window becomes visible, and the first time before
  // its platform window exists, so that the stored position places the
  // frame (see TFormStorage::Restore).
  if (visible && !isVisible()) settingsStore->OnShow();
  QWidget::setVisible(visible);
}

void TQuorvelMainForm::closeEvent(QCloseEvent* event) {
  if (run_.Running()) {
    event->ignore();
    if (closeAfterRun_) return;  // already stopping
    if (!ConfirmationBox(this, QStringLiteral("A conversion is running. Stop it after the pictures in progress "
                                              "and close Quorvel?"))) {
      return;
    }
    closeAfterRun_ = true;
    progress_.Cancel();
    run_.RequestStop();  // also before the progress shows
    return;
  }
  settingsStore->OnCloseQuery();
  event->accept();
}

void TQuorvelMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!run_.Running() && !DroppedFolder(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TQuorvelMainForm::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(*event->mimeData());
  if (run_.Running() || folder.isEmpty()) return;
  event->acceptProposedAction();
  const QString problem = SelectStartFolder(*folderTree, folder);
  // After the drop has ended: the program it came from waits for its end.
  if (!problem.isEmpty()) {
    QMetaObject::invokeMethod(this, [this, problem] { ErrorBox(this, problem); }, Qt::QueuedConnection);
  }
}

}  // namespace quorvel::ui

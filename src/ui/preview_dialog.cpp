/*
 * Shows a picture beside what the run would make of it. A showing or a change of settings arrives
 * in SettingsChanged, which asks job_ either for a new list of pictures or, when the list still
 * holds, for a preview of the chosen one. Each job works on values it captured and returns a
 * function that puts the result into the widgets. The decoded original stays in work_ between
 * jobs, while a finished preview travels as a TShown that is const once handed over. listing_,
 * listed_ and askedRequest_ record what is under way, and must be reset whenever a job is dropped.
 */
#include "ui/preview_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>

#include <new>
#include <utility>

#include "convert/conversion.h"
#include "convert/picture_preview.h"
#include "core/platform/file_system.h"

namespace quorvel::ui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Sides(const TTargetSize& size) {
  return QStringLiteral("%1 x %2 pixels").arg(size.width).arg(size.height);
}

// Zoom is a factor, and 0 stands for fitting the view: 0.5 gives "50 %", 1 gives "100 %".
QString ZoomText(double zoom) {
  return zoom == 0 ? QStringLiteral("Fit") : QStringLiteral("%1 %").arg(zoom * 100);
}

}  // namespace

// The job thread's own: the maker with its memory and its scratch folder,
// and the original last decoded, which a change of settings does not
// change.
struct TPreviewDialog::TWork {
  // Must stand before maker, whose initialiser reads its path; members are destroyed in reverse,
  // so the folder outlives the maker too.
  QTemporaryDir scratch;
  TPreviewMaker maker{scratch.path().toStdString()};
  QString sourcePath;
  QDateTime sourceModified;
  qint64 sourceFileBytes = -1;
  TRgbColour sourceBackground;
  TPreviewSource source;  // its picture moved into sourcePicture
  TShownPicture sourcePicture;
};

// One finished preview with the request it was made from, so that OutputBytes and ShownRequest
// speak of the same run.
struct TPreviewDialog::TShown {
  QString path;
  TConversionRequest request;
  TPreviewSource source;  // without its picture
  TShownPicture sourcePicture;
  TPreviewOutput output;  // without its picture
  TShownPicture outputPicture;
  QString failure;  // what kept the preview from being made at all
};

TPreviewDialog::TPreviewDialog(TReadRequest readRequest, QWidget* parent)
    : TFittingDialog(parent), readRequest_(std::move(readRequest)), work_(std::make_shared<TWork>()) {
  setObjectName(QStringLiteral("PreviewDialog"));
  setWindowTitle(QStringLiteral("Preview"));
  setModal(false);

  auto* choices = new QHBoxLayout;
  auto* pictureCaption = new QLabel(QStringLiteral("&Picture:"));
  pictureList = new QComboBox;
  pictureList->setObjectName(QStringLiteral("PreviewPictureList"));
  pictureList->setAccessibleName(QStringLiteral("Picture to preview"));
  // Keeps a long file name from widening the dialog: the list asks for room for 24 characters,
  // however long its entries are.
  pictureList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pictureList->setMinimumContentsLength(24);
  pictureCaption->setBuddy(pictureList);
  auto* zoomCaption = new QLabel(QStringLiteral("&Zoom:"));
  zoomList = new QComboBox;
  zoomList->setObjectName(QStringLiteral("PreviewZoomList"));
  zoomList->setAccessibleName(QStringLiteral("Zoom, in screen pixels per pixel of the output"));
  zoomList->setToolTip(QStringLiteral("100 %: each pixel of the output on a pixel of the screen"));
  // The factor itself is the item's data: the list's handler passes it to SetZoom, and ShowZoom
  // finds the item by it.
  for (const double zoom : TPreviewZoom::Steps()) zoomList->addItem(ZoomText(zoom), zoom);
  zoomCaption->setBuddy(zoomList);
  statusLabel = new QLabel;
  statusLabel->setObjectName(QStringLiteral("PreviewStatusLabel"));
  choices->addWidget(pictureCaption);
  choices->addWidget(pictureList, 1);
  choices->addSpacing(12);
  choices->addWidget(zoomCaption);
  choices->addWidget(zoomList);
  choices->addSpacing(12);
  choices->addWidget(statusLabel, 1);
  ContentLayout().addLayout(choices);

  auto* panes = new QGridLayout;
  originalLabel = new QLabel;
  originalLabel->setObjectName(QStringLiteral("PreviewOriginalLabel"));
  outputLabel = new QLabel;
  outputLabel->setObjectName(QStringLiteral("PreviewOutputLabel"));
  // Both views take the same zoom_, which is what keeps the two pictures at one zoom.
  originalView = new TPreviewView(zoom_);
  originalView->setObjectName(QStringLiteral("PreviewOriginalView"));
  outputView = new TPreviewView(zoom_);
  outputView->setObjectName(QStringLiteral("PreviewOutputView"));
  noteLabel = new QLabel;
  noteLabel->setObjectName(QStringLiteral("PreviewNoteLabel"));
  noteLabel->hide();
  // One line each, cut where the panes are narrow (the whole text is the
  // tooltip): a wrapped text would have the content scroll on a small
  // screen rather than the panes shrink.
  for (QLabel* label : {originalLabel, outputLabel, noteLabel}) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  panes->addWidget(originalLabel, 0, 0);
  panes->addWidget(outputLabel, 0, 1);
  panes->addWidget(originalView, 1, 0);
  panes->addWidget(outputView, 1, 1);
  panes->addWidget(noteLabel, 2, 1);
  panes->setColumnStretch(0, 1);
  panes->setColumnStretch(1, 1);
  panes->setRowStretch(1, 1);
  ContentLayout().addLayout(panes, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  SetButtons(buttons);

  // Connected only after the lists are set up, since the first item added to an empty list already
  // changes its current index.
  connect(pictureList, &QComboBox::currentIndexChanged, this, [this] { AskPreview(readRequest_()); });
  connect(zoomList, &QComboBox::currentIndexChanged, this,
          [this](int index) { zoom_.SetZoom(zoomList->itemData(index).toDouble()); });
  connect(&zoom_, &TPreviewZoom::Changed, this, &TPreviewDialog::ShowZoom);
  connect(&job_, &TNewestJob::Done, this, [this] { statusLabel->clear(); });
  ShowNothing(QString());
}

TPreviewDialog::~TPreviewDialog() = default;

// A widget counts as visible by the time of its show event, so SettingsChanged does not turn back.
// After a hide it walks the folder again, as hideEvent cleared listed_.
void TPreviewDialog::showEvent(QShowEvent* event) {
  TFittingDialog::showEvent(event);
  SettingsChanged();
}

void TPreviewDialog::hideEvent(QHideEvent* event) {
  // Nothing is made for a preview no one sees; the next showing asks anew.
  job_.Drop();
  // Left true, it would have SettingsChanged wait for the arrival of a list that was dropped.
  listing_ = false;
  listed_ = false;
  // Forgotten so that the same picture with the same settings is asked for again; AskPreview would
  // otherwise take it for already asked.
  askedRequest_.reset();
  statusLabel->clear();
  TFittingDialog::hideEvent(event);
}

// Chooses the least work that brings the dialog up to date. A new folder, output folder or set of
// formats needs a new walk; a change of, say, the background alone leaves the list and asks only
// for the preview.
void TPreviewDialog::SettingsChanged() {
  if (!isVisible()) return;
  const TConversionRequest request = readRequest_();
  const bool sameList = request.Folder == listedFolder_ && OutputFolderOf(request) == listedOutputFolder_ &&
                        request.Formats == listedFormats_;
  // The second condition is the state after a hide: the same list is wanted, but it is neither
  // there nor on its way.
  if (!sameList || (!listed_ && !listing_)) return AskPictures(request);
  // The pictures' arrival asks for the preview with the settings then.
  if (listing_) return;
  AskPreview(request);
}

void TPreviewDialog::AskPictures(const TConversionRequest& request) {
  // Noted when the walk is asked for, not when it ends, so that a further change of settings is
  // compared with the walk under way.
  listedFolder_ = request.Folder;
  listedOutputFolder_ = OutputFolderOf(request);
  listedFormats_ = request.Formats;
  listed_ = false;
  // The walk takes the place of a preview still being made, so the one asked for after it must not
  // pass as a repeat.
  askedRequest_.reset();
  if (request.Folder.empty()) {
    // No folder (a node of the tree without one): there is nothing to walk.
    listing_ = false;
    // A walk of the earlier folder must not arrive later and fill the list again.
    job_.Drop();
    ShowPictures(request, {}, {});
    return;
  }
  listing_ = true;
  statusLabel->setText(QStringLiteral("Finding the pictures..."));
  job_.Ask([this, request](const TNewestJob::TSuperseded& superseded) {
    // A walk no longer wanted ends at the next folder.
    const TFolderLister listFolder = [&superseded](const std::string& folder) {
      return superseded() ? TFolderListing{} : ListFolder(folder);
    };
    // The names are made here too: a folder of many thousands of pictures
    // goes into the list in one step.
    QStringList pictures;
    QStringList names;
    const QDir folder(FromUtf8(request.Folder));
    for (const std::string& path : FindRunPictures(request, listFolder).pictures) {
      // Both lists grow in step, so an index in the list box is also the index of its path in
      // pictures_. A path /p/a/b.png under the folder /p is named a/b.png.
      pictures << FromUtf8(path);
      names << QDir::toNativeSeparators(folder.relativeFilePath(pictures.back()));
    }
    return [this, request, pictures = std::move(pictures), names = std::move(names)] {
      ShowPictures(request, pictures, names);
    };
  });
}

void TPreviewDialog::ShowPictures(const TConversionRequest& request, QStringList pictures, const QStringList& names) {
  listing_ = false;
  listed_ = true;
  // Read before pictures_ is replaced, because ChosenPath looks the current index up in it.
  const QString chosen = ChosenPath();
  pictures_ = std::move(pictures);
  {
    // Clearing and filling change the current index, and each change would ask for a preview; the
    // one request is made at the end instead.
    const QSignalBlocker quiet(pictureList);
    pictureList->clear();
    pictureList->addItems(names);
    // The picture chosen stays chosen while its folder is listed anew; the
    // first one otherwise, as the run takes them.
    pictureList->setCurrentIndex(std::max(0, static_cast<int>(pictures_.indexOf(chosen))));
  }
  if (pictures_.isEmpty()) {
    ShowNothing(request.Folder.empty() ? QStringLiteral("Choose a folder in the main window.")
                                       : QStringLiteral("No pictures to convert were found in ") +
                                             QDir::toNativeSeparators(FromUtf8(request.Folder)) + QLatin1Char('.'));
    return;
  }
  AskPreview(readRequest_());
}

// Asks for the preview through the list's own signal, so choosing the picture already current asks
// for nothing. False means that the path is not in the list as it stands.
bool TPreviewDialog::ChoosePicture(const QString& path) {
  const auto index = pictures_.indexOf(path);
  if (index < 0) return false;
  pictureList->setCurrentIndex(static_cast<int>(index));
  return true;
}

// Empty when nothing is chosen, as the index is then -1.
QString TPreviewDialog::ChosenPath() const {
  const int index = pictureList->currentIndex();
  return index >= 0 && index < pictures_.size() ? pictures_[index] : QString();
}

void TPreviewDialog::AskPreview(const TConversionRequest& request) {
  // Until the walk has ended, the paths may belong to the earlier folder.
  if (!listed_) return;
  const QString path = ChosenPath();
  if (path.isEmpty()) return;
  // Compares with what was last asked, not last shown, so a repeated signal does not restart a
  // preview still being made.
  if (askedRequest_ && *askedRequest_ == request && askedPath_ == path.toStdString()) return;
  askedPath_ = path.toStdString();
  askedRequest_ = std::make_unique<TConversionRequest>(request);
  statusLabel->setText(QStringLiteral("Making the preview..."));
  // Path and request are captured as copies, since the dialog's own may change while the job runs.
  // The check for being superseded is not used: a preview once begun is made to its end.
  job_.Ask([this, work = work_, path, request](const TNewestJob::TSuperseded&) {
    auto shown = std::make_shared<TShown>();
    shown->path = path;
    shown->request = request;
    if (!work->scratch.isValid()) {
      shown->failure = QStringLiteral("The preview has no temporary folder: ") + work->scratch.errorString();
    } else {
      try {
        MakeShown(*work, *shown);
      } catch (const std::bad_alloc&) {
        // Memory can also run out after the original was stored; without its path, the next job
        // decodes it afresh.
        work->sourcePath.clear();
        shown->failure = QStringLiteral("There is not enough memory to preview this picture.");
      }
    }
    return [this, shown = std::shared_ptr<const TShown>(std::move(shown))] { Show(shown); };
  });
}

// Fills shown on the job's side. The output is made each time, the original only when its path,
// time, length or background differs: a new quality alone reuses the decoded one, while a file
// grown from 1000 to 1200 bytes is read again.
void TPreviewDialog::MakeShown(TWork& work, TShown& shown) {
  const std::string file = shown.path.toStdString();
  // The original is decoded again only when it is another, or changed.
  const QFileInfo info(shown.path);
  if (work.sourcePath != shown.path || work.sourceModified != info.lastModified() ||
      work.sourceFileBytes != info.size() || !(work.sourceBackground == shown.request.Background)) {
    // Cleared first and set again only after the decoding, so that an exception in between cannot
    // leave a half-filled original that passes for the stored one.
    work.sourcePath.clear();
    work.source = work.maker.Source(file, shown.request.Background);
    work.sourcePicture = TShownPicture::Of(work.source.picture);
    // Emptied before source is copied into shown, so that the copy carries the sizes and texts but
    // no second set of pixels.
    work.source.picture.Clear();
    work.sourcePath = shown.path;
    work.sourceModified = info.lastModified();
    work.sourceFileBytes = info.size();
    work.sourceBackground = shown.request.Background;
  }
  shown.source = work.source;
  shown.sourcePicture = work.sourcePicture;
  shown.output = work.maker.Output(file, shown.request);
  shown.outputPicture = TShownPicture::Of(shown.output.picture);
  // Only the decoded picture goes; the encoded bytes stay for OutputBytes.
  shown.output.picture.Clear();
}

void TPreviewDialog::Show(const std::shared_ptr<const TShown>& shown) {
  // Set even for a failure, so that OutputBytes is then empty rather than that of the preview
  // before.
  shown_ = shown;
  if (!shown->failure.isEmpty()) return ShowNothing(shown->failure);
  const TPreviewSource& source = shown->source;
  const TPreviewOutput& output = shown->output;
  QString original = QStringLiteral("Original: ");
  // Without a known size only the length is given: "Original: 1234 bytes" in place of "Original:
  // 640 x 480 pixels, 1234 bytes".
  if (source.size.width > 0) original += Sides(source.size) + QStringLiteral(", ");
  originalLabel->setText(original + QStringLiteral("%1 bytes").arg(source.fileBytes));
  outputLabel->setText(output.bytes.empty()
                           ? QStringLiteral("Output: none")
                           : QStringLiteral("Output: ") + Sides(output.size) +
                                 QStringLiteral(", %1 bytes").arg(output.bytes.size()));
  QStringList notes;
  if (output.overSizeLimit) notes << QStringLiteral("Over the file-size limit even at quality 1.");
  if (!output.damage.empty()) {
    notes << QStringLiteral("Made from a damaged file: ") + FromUtf8(output.damage) + QLatin1Char('.');
  }
  if (!output.metadataWarning.empty()) notes << FromUtf8(output.metadataWarning);
  // Comes after both labels have their texts, because ShowNote copies these into the tooltips.
  ShowNote(notes.join(QLatin1Char(' ')));
  // The zoom counts the output's pixels; without an output, the original's.
  const QSize reference = !output.bytes.empty() && output.size.width > 0
                              ? QSize(output.size.width, output.size.height)
                              : QSize(source.size.width, source.size.height);
  if (shown->sourcePicture.Empty()) {
    originalView->SetMessage(QStringLiteral("The original cannot be shown: ") + FromUtf8(source.error));
  } else {
    originalView->SetPicture(shown->sourcePicture, reference);
  }
  if (shown->outputPicture.Empty()) {
    // The order matters: a skipped file may have no bytes either, so it is tested first. The last
    // case has bytes, but no picture could be had from them.
    const QString why = output.skipped         ? QStringLiteral("The run skips this file: ")
                        : output.bytes.empty() ? QStringLiteral("The run cannot convert this file: ")
                                               : QStringLiteral("The output cannot be shown: ");
    outputView->SetMessage(why + FromUtf8(output.error));
  } else {
    outputView->SetPicture(shown->outputPicture, reference);
  }
}

void TPreviewDialog::ShowNote(const QString& note) {
  noteLabel->setText(note);
  noteLabel->setVisible(!note.isEmpty());
  for (QLabel* label : {originalLabel, outputLabel, noteLabel}) label->setToolTip(label->text());
}

// Empties both panes, with why as the message in each; an empty why leaves them without a text.
void TPreviewDialog::ShowNothing(const QString& why) {
  originalLabel->setText(QStringLiteral("Original:"));
  outputLabel->setText(QStringLiteral("Output:"));
  ShowNote(QString());
  originalView->SetMessage(why);
  outputView->SetMessage(why);
}

void TPreviewDialog::ShowZoom() {
  // Without this, setting the list would call SetZoom again from within its own change.
  const QSignalBlocker quiet(zoomList);
  // A zoom that is none of the steps gives -1, and the list then shows no entry.
  zoomList->setCurrentIndex(zoomList->findData(zoom_.Zoom()));
}

// The reference points into shown_ and holds only until the next Show replaces it. Before the
// first preview it is a static empty vector, so there is always something to refer to.
const std::vector<std::uint8_t>& TPreviewDialog::OutputBytes() const {
  static const std::vector<std::uint8_t> none;
  return shown_ ? shown_->output.bytes : none;
}

const TConversionRequest& TPreviewDialog::ShownRequest() const {
  static const TConversionRequest none;
  return shown_ ? shown_->request : none;
}

}  // namespace quorvel::ui

/*
 * Starts the real main window on an offscreen screen, feeds it keys, clicks, drops and host
 * reports, and compares its widgets, stored settings and message boxes with values worked out by
 * hand. Most window tests call Start() and then act on the form it returns; stored values have to
 * be written before that. Boxes do not block these tests: each one shown is recorded in boxes_,
 * and replies are taken in order from answers_. The layout and fitting tests need no window and
 * work on the layout table and on FitMainForm alone. Handlers, timers and events that a test sets
 * up are local to it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <set>
#include <stdexcept>
#include <string_view>

#include "core/errors.h"
#include "ui/main_form_layout.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

namespace quorvel::ui {
namespace {

// The designed layout, typed from the design's own numbers (not taken from
// the program's layout table): pixels at 96 dots per inch, relative to the
// parent. The one check that the window at 100 % is the designed one.
struct LayoutRow {
  // The widget's object name, by which findChild looks it up; it also labels failures through
  // SCOPED_TRACE.
  const char* name;
  int left, top, width, height;
  const char* text;  // nullptr: not a text control
  int textHeight;    // 0: not checked
};
// The rows stand in stacking order. The point (100, 560) lies both in Shape3 (x 72 to 290) and in
// Image3 (x 90 to 285), and the later row has to be the one hit there.
const LayoutRow kLayout[] = {
    {"Panel1", 205, 0, 306, 69, nullptr, 0},
    {"Image1", 5, 5, 196, 61, nullptr, 0},
    {"Label3", 215, 15, 74, 13, "Visit Homepage", 13},
    {"JvTransparentButton2", 35, 15, 136, 36, "Close", 20},
    {"Shape1", 0, 70, 511, 5, nullptr, 0},
    {"ShellTreeView1", 10, 117, 491, 129, nullptr, 0},
    {"Label1", 10, 90, 126, 20, "Choose Directory:", 20},
    {"Label2", 10, 300, 87, 20, "New Quality:", 20},
    {"TrackBar1", 110, 300, 386, 36, nullptr, 0},
    {"Label4", 110, 340, 27, 20, "0 %", 20},
    {"Label5", 460, 340, 45, 20, "100 %", 20},
    {"Label6", 275, 340, 36, 20, "50 %", 20},
    {"Label7", 10, 370, 70, 20, "New Size:", 20},
    {"TrackBar2", 110, 385, 386, 36, nullptr, 0},
    {"Label8", 110, 425, 27, 20, "0 %", 20},
    {"Label9", 275, 425, 36, 20, "50 %", 20},
    {"Label10", 460, 425, 45, 20, "100 %", 20},
    {"Shape2", 0, 520, 511, 5, nullptr, 0},
    {"JvTransparentButton1", 345, 535, 151, 36, "Convert", 20},
    {"Label11", 110, 370, 47, 13, "relative:", 13},
    {"Label12", 110, 450, 49, 13, "absolute", 13},
    {"Label13", 110, 470, 75, 20, "Width (px):", 20},
    {"Label14", 300, 470, 81, 20, "Height (px):", 20},
    {"JvIntegerEdit1", 185, 470, 111, 28, "0", 20},
    {"JvIntegerEdit2", 385, 470, 116, 28, "0", 20},
    {"Label15", 10, 250, 185, 20, "All images lager than (px): ", 20},
    {"JvIntegerEdit3", 200, 250, 101, 28, "0", 20},
    {"WidthAutoLabel", 265, 500, 22, 13, "Auto", 13},
    {"HeightAutoLabel", 470, 500, 22, 13, "Auto", 13},
    {"AllImagesLabel", 255, 280, 48, 13, "All Images", 13},
    {"Label16", 0, 505, 110, 13, "Use it on your own risk!", 13},
    {"Label17", 290, 500, 6, 13, "?", 13},
    {"Label18", 495, 500, 6, 13, "?", 13},
    {"Image2", 0, 525, 95, 56, nullptr, 0},
    {"Shape3", 72, 525, 219, 55, nullptr, 0},
    {"Image3", 90, 540, 196, 35, nullptr, 0},
    {"Shape4", 290, 520, 6, 61, nullptr, 0},
    {"Label19", 145, 90, 9, 20, "?", 20},
    {"Shape5", 200, -1, 6, 72, nullptr, 0},
};

// Tries the three kinds of text widget in turn. Any other widget gives a null string, which cannot
// equal a text in kLayout because none of those is empty, so a row whose widget is of the wrong
// kind fails.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return QString();
}

using MainForm = MainFormFixture;

// Stands in for the browser. QDesktopServices calls its handler by slot name, so Open has to
// remain a slot taking one QUrl, and the class needs Q_OBJECT and the moc include at the end of
// the file.
class UrlCatcher : public QObject {
  Q_OBJECT

 public slots:
  void Open(const QUrl& url) { urls << url; }

 public:
  // The addresses in the order they were opened; the size tells how often a link fired.
  QList<QUrl> urls;
};

TEST_F(MainForm, EveryComponentAtItsDesignedPlaceWithItsText) {
  // The numbers in kLayout are pixels at scale 1.0. At another scale every row would fail, so the
  // test stops here with the one reason that matters.
  ASSERT_EQ(LayoutScale(), 1.0) << "the offscreen screen is expected at 96 dots per inch";
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvel"));
  EXPECT_EQ(form.size(), QSize(510, 580));
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the size is fixed";
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(192, 192, 192));
  for (const LayoutRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(row.name));
    // Stops at the first name not found; the second loop over kLayout relies on this and uses its
    // pointers unchecked.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(row.left, row.top, row.width, row.height));
    // Pictures, lines, sliders and the tree have neither text nor text height to compare.
    if (row.text == nullptr) continue;
    EXPECT_EQ(TextOf(widget), QString::fromUtf8(row.text));
    // Checks the font by its height in pixels, which decides whether the text fits, and not by
    // family or point size.
    EXPECT_EQ(QFontMetrics(widget->font()).height(), row.textHeight);
  }
  // Later rows lie on top where they overlap.
  EXPECT_EQ(form.childAt(100, 560), form.thirdLogo);
  EXPECT_EQ(form.childAt(292, 560), form.logoDivider);
  // The Options and Preview buttons sit in free space: they cover no
  // designed component.
  for (const LayoutRow& row : kLayout) {
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(row.name));
    // A geometry is relative to the widget's parent, so only direct children of form.content are
    // measured in the same coordinates as the two buttons.
    if (widget->parentWidget() != form.content) continue;
    EXPECT_FALSE(form.optionsButton->geometry().intersects(widget->geometry())) << row.name;
    EXPECT_FALSE(form.previewButton->geometry().intersects(widget->geometry())) << row.name;
  }
}

// --- properties of the layout, whatever its numbers -------------------------

// A component's rectangle in the window's client area.
QRect InWindow(const TLayoutRow& row, double scale) {
  // PlacedRect gives the rectangle relative to the row's parent. A child at (5, 5) in a parent at
  // (205, 0) has to end up at (210, 5).
  QRect rect = PlacedRect(row, scale);
  if (row.parent == nullptr) return rect;
  // The string_view compares the characters of the names; two plain char pointers would be
  // compared by address.
  for (const TLayoutRow& parent : MainFormLayout()) {
    // Adds the parent's offset once and looks no further up, so this holds for a parent that lies
    // directly in the window. Parent names have to be unique, as the loop does not stop at the
    // first match.
    if (std::string_view(parent.name) == row.parent) rect.translate(PlacedRect(parent, scale).topLeft());
  }
  return rect;
}

// Every control and text lies inside the window and apart from every other,
// at 100 % and at the scales of other screens: only decorations may reach
// past the edge or under another.
TEST(MainFormLayout, KeepsEveryControlInsideTheWindowAndApartAtEveryScale) {
  // The uneven scales, such as 0.6707 and 1.2017, are there for rounding: two boxes that are apart
  // at 100 % could come to share a pixel when their edges are rounded.
  for (const double scale : {0.5, 0.6707, 0.75, 1.0, 1.2017, 1.25, 1.5, 1.75, 2.0, 2.5}) {
    SCOPED_TRACE(scale);
    const QRect window(QPoint(0, 0), QSize(Scaled(kMainFormSize.width(), scale), Scaled(kMainFormSize.height(), scale)));
    // The rectangles of this scale seen so far. Comparing each new one with them tests every pair
    // once.
    std::vector<std::pair<const char*, QRect>> placed;
    for (const TLayoutRow& row : MainFormLayout()) {
      // A panel that holds controls has to be marked as a decoration, since it would otherwise
      // count as overlapping its own children.
      if (row.decoration) continue;
      const QRect rect = InWindow(row, scale);
      EXPECT_TRUE(window.contains(rect)) << row.name;
      // QRect::intersects needs a shared pixel, so boxes that merely touch pass.
      for (const auto& [other, otherRect] : placed) EXPECT_FALSE(rect.intersects(otherRect)) << row.name << " " << other;
      placed.emplace_back(row.name, rect);
    }
  }
}

// The window on screens of every size, worked by hand: the room is the
// screen's available area less the frame (openbox's 1, 20, 1, 1; Windows'
// 8, 31, 8, 8), logical pixels; a scroll bar is 16 pixels.
struct FitCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  // The upper and lower limits of the scale. The layout is not drawn larger than screenScale even
  // when there is room, and not smaller than smallestScale, where scrolling takes over.
  double screenScale, smallestScale;
  QSize room;
  double scale;
  // The content is the whole layout at the chosen scale; the client is the part of the window that
  // shows it. They differ only when scroll bars are needed.
  QSize content, client;
};
// The tighter direction decides the scale: for 1264 x 721 the height gives 721 / 580 = 1.243 and
// the width 2.478, so 1.243 is taken and the width becomes 510 x 1.243 = 634. When scrolling, a
// bar adds its 16 pixels across the direction that is short: WideButLow is 510 + 16 = 526 wide,
// HighButNarrow is 580 + 16 = 596 high, and Tiny480x320 is short both ways and takes the whole
// room.
const FitCase kFitCases[] = {
    {"Designed1024x768", 1, 1, {1022, 747}, 1, {510, 580}, {510, 580}},
    {"JustFits", 1, 1, {510, 580}, 1, {510, 580}, {510, 580}},
    // QT_SCALE_FACTOR=2 on 1280 x 800: a 640 x 400 screen of 2 device pixels
    // each, framed 1, 10, 1, 1. 389 / 580 = 0.67069; 510 x that = 342.05.
    {"Qt200PercentOn1280x800", 1, 0.5, {638, 389}, 389.0 / 580, {342, 389}, {342, 389}},
    // 192 dots per inch on 1280 x 800 with a 40-pixel task bar: 721 / 580.
    {"Windows200PercentOn1280x800", 2, 1, {1264, 721}, 721.0 / 580, {634, 721}, {634, 721}},
    // 144 dots per inch on 1366 x 768: 697 / 580 = 1.2017; 510 x that = 612.9.
    {"Windows150PercentOn1366x768", 1.5, 1, {1350, 697}, 697.0 / 580, {613, 697}, {613, 697}},
    // 200 % on 1920 x 1080: 1041 / 580 = 1.7948; 510 x that = 915.4.
    {"Windows200PercentOn1920x1080", 2, 1, {1904, 1041}, 1041.0 / 580, {915, 1041}, {915, 1041}},
    // Below 100 % texts would shrink: the layout scrolls instead, a scroll
    // bar beside it.
    {"Small800x480", 1, 1, {798, 459}, 1, {510, 580}, {526, 459}},
    {"Tiny480x320", 1, 1, {478, 299}, 1, {510, 580}, {478, 299}},
    {"WideButLow", 1, 1, {1000, 300}, 1, {510, 580}, {526, 300}},
    {"HighButNarrow", 1, 1, {400, 900}, 1, {510, 580}, {400, 596}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FitCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

class MainFormFitting : public testing::TestWithParam<FitCase> {};

TEST_P(MainFormFitting, FitsTheScreenAtTheLargestReadableScale) {
  const FitCase& row = GetParam();
  // The last argument is the thickness of a scroll bar in pixels.
  const TMainFormFit fit = FitMainForm(row.screenScale, row.smallestScale, row.room, 16);
  // The scale is a quotient and is compared with a few units of rounding allowed; the sizes are
  // whole pixels and have to match exactly.
  EXPECT_DOUBLE_EQ(fit.scale, row.scale);
  EXPECT_EQ(fit.content, row.content);
  EXPECT_EQ(fit.client, row.client);
}

// The lambda names each case after its row, so that a failure shows the screen and not an index.
INSTANTIATE_TEST_SUITE_P(Screens, MainFormFitting, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing in the window is placed outside the layout table, so that a
// scaled or reflowed layout moves every component; every label's text fits
// its box.
TEST_F(MainForm, EveryComponentHasItsPlaceInTheLayoutAndItsTextFits) {
  TQuorvelMainForm& form = Start();
  // A set, so a name that stood twice in the table would count once and the size comparison below
  // would fail.
  std::set<QString> named;
  for (const TLayoutRow& row : MainFormLayout()) named.insert(QString::fromLatin1(row.name));
  std::vector<QWidget*> components;
  for (QWidget* parent : {form.content, form.logoPanel}) {
    // Direct children only: the inner parts of compound widgets, such as the line edit of a value
    // box, are placed by their owner and have no row in the table. The logo panel is therefore
    // searched on its own.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A dialog can have one of these widgets as its parent and still be a window of its own; it
      // takes no place in the layout.
      if (!child->isWindow()) components.push_back(child);
    }
  }
  // Catches a row without a widget, which the loop over the components cannot see.
  EXPECT_EQ(components.size(), named.size());
  for (QWidget* component : components) {
    EXPECT_TRUE(named.contains(component->objectName())) << component->metaObject()->className() << " "
                                                         << component->objectName().toStdString();
    // Labels without text, such as those holding a picture, have nothing that could be cut off.
    if (auto* label = qobject_cast<QLabel*>(component); label != nullptr && !label->text().isEmpty()) {
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
          << label->objectName().toStdString() << ": text cut off";
    }
  }
}

// A folder dropped from a file manager is selected, and a picture's folder
// for a picture; what cannot be selected is said with its reason.
TEST_F(MainForm, DroppedFolderOrPictureSelectsItsFolder) {
  TQuorvelMainForm& form = Start();
  QDir folder(temp_.filePath(QStringLiteral("drop")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral("photos")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".hidden")));
  QFile picture(folder.filePath(QStringLiteral("photos/a.jpg")));
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.close();
  // Plays a whole drag: the enter event first, and the drop only if the enter was accepted, as Qt
  // does it. True means that the window accepted both.
  const auto drop = [&form](const QUrl& url) {
    // The events keep only a pointer to the data, so it has to outlive both. It can live on the
    // stack because sendEvent returns after the event has been handled.
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(QPoint(250, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(250, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &dropped);
    return dropped.isAccepted();
  };
  const QString photos = folder.filePath(QStringLiteral("photos"));
  EXPECT_TRUE(drop(QUrl::fromLocalFile(photos)));
  EXPECT_EQ(form.folderTree->Folder(), QDir::toNativeSeparators(photos));
  // Moves the selection away first; otherwise photos would still be selected from the drop before
  // and the next check would prove nothing.
  ASSERT_TRUE(form.folderTree->SelectFolder(temp_.path()));
  EXPECT_TRUE(drop(QUrl::fromLocalFile(folder.filePath(QStringLiteral("photos/a.jpg")))));
  EXPECT_EQ(form.folderTree->Folder(), QDir::toNativeSeparators(photos)) << "a picture means its folder";
  EXPECT_FALSE(drop(QUrl(QStringLiteral("https://example.org/a.jpg")))) << "no local file";
  EXPECT_TRUE(boxes_.empty());
  // The drop itself is accepted, as a local path was given; the refusal follows in a box once the
  // event loop runs again. A modal box inside the drop handler would hold up the program the
  // folder was dragged from.
  EXPECT_TRUE(drop(QUrl::fromLocalFile(folder.filePath(QStringLiteral(".hidden")))));
  EXPECT_TRUE(boxes_.empty()) << "no box while the drop is going on";
  // Runs the event loop until the postponed box has been recorded, for five seconds at most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 5000));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, folder.filePath(QStringLiteral(".hidden")) +
                                QStringLiteral(": a hidden folder, which the folder tree does not show."));
  EXPECT_EQ(form.folderTree->Folder(), QDir::toNativeSeparators(photos)) << "the selection stays";
}

// A path typed or pasted into the field beside the tree, and Enter: the
// folder is selected, or the error box says why not and the selection
// stays. The field follows the tree, however the folder was selected.
TEST_F(MainForm, PathFieldSelectsTheFolderTypedAndFollowsTheTree) {
  // The spaces in both folder names check that a typed path is taken whole and not split.
  const QString summer = temp_.filePath(QStringLiteral("Sommer 2024/Tag 1"));
  const QString other = temp_.filePath(QStringLiteral("other"));
  ASSERT_TRUE(QDir().mkpath(summer));
  ASSERT_TRUE(QDir().mkpath(other));
  TQuorvelMainForm& form = Start();
  QTest::mouseClick(form.folderPathField, Qt::LeftButton);
  // The typed keys have to replace the path the field already shows, not be inserted into it.
  form.folderPathField->selectAll();
  QTest::keyClicks(form.folderPathField, summer);
  QTest::keyClick(form.folderPathField, Qt::Key_Return);
  EXPECT_EQ(form.folderTree->Folder(), QDir::toNativeSeparators(summer));
  EXPECT_TRUE(boxes_.empty());

  // One input to the field and its outcome. Either selected or message is filled, and an empty
  // selected chooses the branch that expects a box.
  struct Row {
    QString typed;
    QString selected;  // empty: refused with message
    QString message;
  };
  // The accepted row is a file URL with blanks around it, so both the trimming and the conversion
  // to a local path are needed. The refused ones are a full path that does not exist and a
  // relative path.
  const Row rows[] = {
      {"  " + QUrl::fromLocalFile(other).toString() + " ", QDir::toNativeSeparators(other), {}},  // from a file manager
      {other + QStringLiteral("/missing"), {}, other + QStringLiteral("/missing: no such folder.")},
      {QStringLiteral("pictures"), {}, QStringLiteral("pictures: not a full path.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed.toStdString());
    boxes_.clear();
    // A refused row leaves summer selected. Going by way of another folder makes selecting summer
    // a real change again, which also puts the field back to the tree's folder.
    ASSERT_TRUE(form.folderTree->SelectFolder(temp_.path()));
    ASSERT_TRUE(form.folderTree->SelectFolder(summer));
    EXPECT_EQ(form.folderPathField->text(), QDir::toNativeSeparators(summer)) << "follows the tree";
    form.folderPathField->setText(row.typed);
    // The Enter key of the number pad, which Qt reports as a different key from the Return used
    // above.
    QTest::keyClick(form.folderPathField, Qt::Key_Enter);
    if (row.selected.isEmpty()) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
      EXPECT_EQ(boxes_[0].text, row.message);
      EXPECT_EQ(form.folderTree->Folder(), QDir::toNativeSeparators(summer)) << "the selection stays";
      EXPECT_EQ(form.folderPathField->text(), row.typed) << "what was typed stays, to be mended";
      QTest::keyClick(form.folderPathField, Qt::Key_Escape);
      EXPECT_EQ(form.folderPathField->text(), QDir::toNativeSeparators(summer)) << "Esc: the folder selected";
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(form.folderTree->Folder(), row.selected);
      EXPECT_EQ(form.folderPathField->text(), row.selected);
    }
  }
}

// Each slider's value shows beside it, and a value typed there moves the
// slider: quality 85 on purpose, and the run takes it.
TEST_F(MainForm, ValueBoxesShowEachSlidersValueAndSetItExactly) {
  {
    // The inner block ends the life of this QSettings, which writes the value to disk, before
    // OpenSettings() reads the file.
    QSettings preset(SettingsPath(), QSettings::IniFormat);
    preset.setValue(QStringLiteral("TQuorvelMainForm/TrackBar2_Position"), QStringLiteral("42"));
  }
  // Has to come before Start(), because the form restores its positions from the opened store
  // while it starts.
  OpenSettings();
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.qualityValueBox->text(), QStringLiteral("100 %"));
  EXPECT_EQ(form.sizeValueBox->text(), QStringLiteral("42 %")) << "the restored position";
  QTest::keyClick(form.qualitySlider, Qt::Key_Left);
  EXPECT_EQ(form.qualityValueBox->value(), 99);
  // Selects the old 99 in the box's inner line edit, so that the typed digits replace it.
  form.qualityValueBox->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(form.qualityValueBox, QStringLiteral("85"));
  EXPECT_EQ(form.qualitySlider->value(), 85);
  // One step up from the restored 42 gives 43, and the slider has to follow.
  QTest::keyClick(form.sizeValueBox, Qt::Key_Up);
  EXPECT_EQ(form.sizeSlider->value(), 43);
  EXPECT_EQ(form.ReadSettings().Quality, 85);
  EXPECT_EQ(form.ReadSettings().RelativePercent, 43);
}

// Below the Options button the window says where the outputs go, as the
// run's choices have it; the folder's hint names the real folder.
TEST_F(MainForm, OutputPlaceAndHintShowWhereTheChoicesSendTheOutputs) {
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.outputPlaceLabel->text(), QStringLiteral("Into downsampeled, one folder"));
  QTest::mouseClick(form.optionsButton, Qt::LeftButton);
  auto* options = form.findChild<TOptionsDialog*>();
  // The click returns with the dialog still open, so the test can find it and work its controls; a
  // dialog with a loop of its own would block here.
  ASSERT_NE(options, nullptr);
  options->findChild<QCheckBox*>(QStringLiteral("KeepTreeBox"))->setChecked(true);
  // The tick counts once the dialog is accepted, and the label is expected to change at once.
  options->accept();
  EXPECT_EQ(form.outputPlaceLabel->text(), QStringLiteral("Into downsampeled, in sub-folders"));

  // Long enough that the whole sentence cannot fit the label, which forces the shortening checked
  // below.
  const QString far = QDir::toNativeSeparators(temp_.filePath(QStringLiteral("a rather long folder name/for the outputs")));
  form.runChoices->SetOtherFolder(far);
  form.runChoices->SetIntoOtherFolder(true);
  // FullText() keeps the whole sentence while text() returns what is drawn, shortened with the
  // ellipsis character U+2026.
  EXPECT_EQ(form.outputPlaceLabel->FullText(), QStringLiteral("Into ") + far + QStringLiteral(", in sub-folders"));
  const QString shown = form.outputPlaceLabel->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Into ")) && shown.endsWith(QStringLiteral("sub-folders")) &&
              shown.contains(QChar(0x2026)))
      << "elided in the middle: " << shown;
  EXPECT_LE(QFontMetrics(form.outputPlaceLabel->font()).horizontalAdvance(shown), form.outputPlaceLabel->width());
  EXPECT_EQ(form.folderHint->toolTip(), QStringLiteral("Smaller images will be saved in the directory ") + far +
                                            QDir::toNativeSeparators(QStringLiteral("/....")));
}

// The designed order, then the buttons and the link: every control is
// reached with Tab, and the buttons and the link answer Space and Enter.
TEST_F(MainForm, KeyboardReachesEveryControlInTheTabOrder) {
  TQuorvelMainForm& form = Start();
  // A widget holds the keyboard focus only in the active window; without this
  // QApplication::focusWidget() could be null.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.folderTree->setFocus();
  // The tree has the focus at the start and stands last here, so the sixteen stops also prove that
  // the order closes into a ring.
  const QWidget* want[] = {form.qualitySlider, form.qualityValueBox,
                           form.sizeSlider,    form.sizeValueBox,
                           form.widthBox,      form.heightBox,
                           form.thresholdBox,  form.presetList,
                           form.presetButton,  form.optionsButton,
                           form.previewButton, form.convertButton,
                           form.closeButton,   form.homePageLink,
                           form.folderPathField, form.folderTree};
  for (const QWidget* next : want) {
    // The key goes to whichever widget has the focus now, not to the expected one, so one wrong
    // stop also shifts those after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // A click does not take the focus from where the user typed.
  EXPECT_EQ(form.convertButton->focusPolicy(), Qt::TabFocus);

  UrlCatcher catcher;
  // Sends https addresses to the catcher, so that no browser opens during the test.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  QTest::keyClick(form.homePageLink, Qt::Key_Return);
  // The handler is global to the program and is taken off again so that later openings do not go
  // to the catcher.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.urls.size(), 1) << "Enter on the link opens the home page";
  ASSERT_TRUE(form.folderTree->SelectFolder(temp_.path()));
  // Put in before the key press: the run asks its question and gets No, so nothing is converted.
  answers_ = {QStringLiteral("&Nein")};
  QTest::keyClick(form.convertButton, Qt::Key_Space);
  // Waits for the end of the run as well as for the box, so that the form is not torn down while a
  // run is still going on.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty() && !form.Running(); }, 20000))
      << "Space on Convert asks about converting";
}

// The names a screen reader reads out: every control that takes the focus
// has one, in every window of the program.
TEST_F(MainForm, EveryControlHasAnAccessibleName) {
  TQuorvelMainForm& form = Start();
  // Opens the progress window, so that its controls count as visible in the loop below; the
  // report, options and preview windows are opened next for the same reason.
  form.Host().Report(TShowProgress{2});
  TRunRecord record;
  record.folder = "/p";
  form.reportForm->ShowReport(record);
  QTest::mouseClick(form.optionsButton, Qt::LeftButton);
  auto* options = form.findChild<TOptionsDialog*>();
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(form.folderTree->SelectFolder(temp_.path()));
  QTest::mouseClick(form.previewButton, Qt::LeftButton);
  ASSERT_NE(form.previewDialog, nullptr);
  for (QWidget* window :
       std::initializer_list<QWidget*>{&form, &progress_, form.reportForm, options, form.previewDialog}) {
    SCOPED_TRACE(window->objectName().toStdString());
    QList<QWidget*> controls = window->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* control : controls) {
      // findChildren on the main form also returns the controls of dialogs that belong to it. They
      // are left out here and checked when their own window has its turn.
      if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(window) || control->window() != window) {
        continue;
      }
      ++checked;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      ASSERT_NE(accessible, nullptr) << control->objectName().toStdString();
      EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
          << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    // Keeps a window whose controls were all skipped from passing with nothing checked.
    EXPECT_GT(checked, 0);
  }
  options->reject();
  form.Host().Report(THideProgress{});
}

TEST_F(MainForm, SlidersStayWithinTheirRange) {
  TQuorvelMainForm& form = Start();
  // Values past the ends are clamped and not refused: 150 becomes 100 and -5 becomes 0.
  form.qualitySlider->setValue(150);
  EXPECT_EQ(form.qualitySlider->value(), 100);
  form.sizeSlider->setValue(-5);
  EXPECT_EQ(form.sizeSlider->value(), 0);
  QTest::keyClick(form.sizeSlider, Qt::Key_Right);
  EXPECT_EQ(form.sizeSlider->value(), 1);
  // A page is two steps, so 1 becomes 3.
  QTest::keyClick(form.sizeSlider, Qt::Key_PageUp);
  EXPECT_EQ(form.sizeSlider->value(), 3);
}

TEST_F(MainForm, ReadSettingsTakesTheControlsValuesAnewEachTime) {
  TQuorvelMainForm& form = Start();
  const TConversionRequest initial = form.ReadSettings();
  EXPECT_EQ(initial.Quality, 100);
  EXPECT_EQ(initial.RelativePercent, 100);
  EXPECT_EQ(initial.TargetWidth, 0);
  EXPECT_EQ(initial.TargetHeight, 0);
  EXPECT_EQ(initial.SizeThreshold, 0);

  const QString folder = temp_.filePath(QStringLiteral("pictures"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // The slash at the end is on purpose: the request has to carry the folder without it.
  ASSERT_TRUE(form.folderTree->SelectFolder(folder + "/"));
  form.qualitySlider->setValue(85);
  form.sizeSlider->setValue(0);
  // The box already holds 0, so the key makes its text 00, which still has to read as the number
  // 0.
  QTest::keyClicks(form.widthBox, QStringLiteral("0"));  // "00"
  // A negative height goes into the request unchanged; reading the settings neither clamps nor
  // refuses it.
  form.heightBox->setText(QStringLiteral("-480"));
  form.thresholdBox->setText(QStringLiteral("1200"));
  const TConversionRequest changed = form.ReadSettings();
  EXPECT_EQ(changed.Folder, QDir::toNativeSeparators(folder).toStdString()) << "no trailing separator";
  EXPECT_EQ(changed.Quality, 85);
  EXPECT_EQ(changed.RelativePercent, 0);
  EXPECT_EQ(changed.TargetWidth, 0);
  EXPECT_EQ(changed.TargetHeight, -480);
  EXPECT_EQ(changed.SizeThreshold, 1200);

  // Cutting the separator off a root would leave an empty path or, on Windows, a bare drive
  // letter, so here it has to stay.
  ASSERT_TRUE(form.folderTree->SelectFolder(QDir::rootPath()));
  EXPECT_EQ(form.ReadSettings().Folder, QDir::toNativeSeparators(QDir::rootPath()).toStdString())
      << "a root keeps its separator";
}

TEST_F(MainForm, HostDrivesTheProgressWindowForOneFile) {
  TQuorvelMainForm& form = Start();
  EXPECT_FALSE(progress_.isVisible());
  form.Host().Report(TShowProgress{1});
  EXPECT_TRUE(progress_.isVisible());
  EXPECT_FALSE(progress_.isModal());
  EXPECT_EQ(progress_.progressBar->minimum(), 0);
  // The bar counts from zero, so its maximum is the number of files less one: 0 for a single file.
  EXPECT_EQ(progress_.progressBar->maximum(), 0);
  EXPECT_EQ(progress_.progressBar->value(), 0);
  EXPECT_EQ(progress_.totalLabel->text(), QStringLiteral("1"));
  EXPECT_EQ(progress_.currentLabel->text(), QStringLiteral("1"));
  EXPECT_EQ(progress_.fileNameLabel->text(), QString());
  // The index in a report starts at zero and the label shows it plus one, so file 0 is shown as 1.
  form.Host().Report(TReportFile{0, "photo.BMP"});
  EXPECT_EQ(progress_.fileNameLabel->text(), QStringLiteral("photo.BMP"));
  EXPECT_EQ(progress_.currentLabel->text(), QStringLiteral("1"));
  form.Host().Report(THideProgress{});
  EXPECT_FALSE(progress_.isVisible());
}

TEST_F(MainForm, HostDrivesTheProgressWindowForThreeFiles) {
  TQuorvelMainForm& form = Start();
  form.Host().Report(TShowProgress{3});
  // Three files have the indexes 0, 1 and 2, so the bar is full when the last file is reported and
  // not when it is finished.
  EXPECT_EQ(progress_.progressBar->maximum(), 2);
  EXPECT_EQ(progress_.totalLabel->text(), QStringLiteral("3"));
  const char* names[] = {"a.jpg", "b.jpeg", "c.img"};
  for (int i = 0; i < 3; ++i) {
    form.Host().Report(TReportFile{i, names[i]});
    EXPECT_EQ(progress_.progressBar->value(), i);
    EXPECT_EQ(progress_.currentLabel->text(), QString::number(i + 1));
    EXPECT_EQ(progress_.fileNameLabel->text(), QString::fromLatin1(names[i]));
    // Nothing can be told of the time left from one file done or none
    // (what is told later: time_left_test, on a simulated clock).
    if (i < 2) {
      EXPECT_EQ(progress_.timeLeftLabel->text(), QString()) << i;
    }
  }
  EXPECT_EQ(progress_.progressBar->value(), progress_.progressBar->maximum()) << "full at the last file";
  // A long name runs on to the right; the window does not grow.
  form.Host().Report(TReportFile{2, std::string(300, 'x') + ".jpg"});
  // The label may reach past the window's edge, where it is clipped; the name of 304 characters
  // must not widen the window.
  EXPECT_GT(progress_.fileNameLabel->geometry().right(), progress_.width());
  EXPECT_EQ(progress_.size(), QSize(452, 174));
  form.Host().Report(THideProgress{});
  EXPECT_FALSE(progress_.isVisible());
}

TEST_F(MainForm, ProgressWindowIsCentredOnlyAtItsFirstShowingAndClosingHidesIt) {
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(progress_.windowTitle(), QStringLiteral("Progress..."));
  form.Host().Report(TShowProgress{2});
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  const QRect frame = progress_.frameGeometry();
  // Centred over the virtual desktop, which spans all screens, and by the window's outer frame.
  // Both halves are whole-number divisions, as in the expected point.
  EXPECT_EQ(frame.topLeft(), QPoint((desktop.width() - frame.width()) / 2, (desktop.height() - frame.height()) / 2));
  // Stands for dragging by the user. The second showing has to skip the centring, even with a
  // different number of files.
  progress_.move(10, 20);
  form.Host().Report(THideProgress{});
  form.Host().Report(TShowProgress{5});
  EXPECT_EQ(progress_.pos(), QPoint(10, 20)) << "a dragged window stays where it was put";
  // The progress window closes by itself and leaves the main window open.
  progress_.close();
  EXPECT_FALSE(progress_.isVisible());
  EXPECT_TRUE(form.isVisible());
}

TEST_F(MainForm, ConfirmationBoxAnswers) {
  TQuorvelMainForm& form = Start();
  // One reply for each question, in order; the empty string stands for closing the box without
  // pressing a button.
  answers_ = {QStringLiteral("&Ja"), QStringLiteral("&Nein"), QString()};
  // The last number counts the pictures that would replace others. At 0 the box has no check box.
  const TConfirmation question{"Do you want to convert 1 pictures?", 1, 0};
  EXPECT_EQ(form.Host().AskConfirmation(question), caYes);
  EXPECT_EQ(form.Host().AskConfirmation(question), caNo);
  EXPECT_EQ(form.Host().AskConfirmation(question), caNo) << "the close box is not Yes";
  ASSERT_EQ(boxes_.size(), 3u);
  const TShownBox& box = boxes_[0];
  EXPECT_EQ(box.caption, QStringLiteral("Bestätigung"));
  EXPECT_EQ(box.text, QStringLiteral("Do you want to convert 1 pictures?"));
  EXPECT_EQ(box.icon, QMessageBox::Question);
  EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
  EXPECT_EQ(box.defaultButton, QStringLiteral("&Ja"));
  EXPECT_EQ(box.escapeButton, QStringLiteral("&Nein"));
  EXPECT_EQ(box.checkBox, QString()) << "nothing to keep, nothing offered";
}

// Pictures that would replace others: the box offers to keep the
// sub-folders, ticked, so that Enter keeps every picture; unticked, Yes
// converts into the one folder; No is No either way.
TEST_F(MainForm, ConfirmationBoxOffersToKeepTheSubFoldersWherePicturesWouldBeLost) {
  TQuorvelMainForm& form = Start();
  const TConfirmation question{ConfirmationText(5, 2), 5, 2};
  // The same Ja gives two different results, first with the tick and then without it, so the
  // outcome depends on the button and the check box together.
  answers_ = {QStringLiteral("&Ja"), QStringLiteral("&Ja"), QStringLiteral("&Nein")};
  EXPECT_EQ(form.Host().AskConfirmation(question), caYesKeepingTree);
  // Makes the fixture clear the check box in the boxes that follow.
  tick_ = false;
  EXPECT_EQ(form.Host().AskConfirmation(question), caYes);
  EXPECT_EQ(form.Host().AskConfirmation(question), caNo);
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[0].text, QString::fromStdString(question.text));
  EXPECT_EQ(boxes_[0].checkBox, QStringLiteral("&Keep the sub-folders, so that every picture is kept"));
  EXPECT_TRUE(boxes_[0].checked);
  EXPECT_EQ(boxes_[0].defaultButton, QStringLiteral("&Ja"));
}

// The real box, shown modal, answered with the keyboard.
TEST_F(MainForm, ConfirmationBoxEnterIsYesAndEscIsNo) {
  TQuorvelMainForm& form = Start();
  // Takes away the fixture's automatic reply, so that AskConfirmation opens a real modal box and
  // waits.
  SetBoxAnswerer({});
  for (const auto& [key, want] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
    // Has to be set before the question: AskConfirmation does not return until the box is
    // answered, and the timer fires inside the box's own event loop. The key is captured by a new
    // name of its own because a structured binding cannot be captured directly before C++20.
    QTimer::singleShot(0, [key = key] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      QTest::keyClick(box, key);
    });
    EXPECT_EQ(form.Host().AskConfirmation({"Do you want to convert 3 pictures?", 3, 0}), want ? caYes : caNo);
  }
}

TEST_F(MainForm, FailureEscapingAHandlerIsShownInTheErrorBox) {
  Start();
  // Throws from inside an event handler, once the program's own file error and once a plain
  // standard exception, since both have to reach the box.
  struct Thrower : QObject {
    bool event(QEvent* event) override {
      if (event->type() == QEvent::User) throw EFOpenError("/x/a.jpg", "No such file or directory");
      if (event->type() == QEvent::User + 1) throw std::runtime_error("Stream-Lesefehler");
      return QObject::event(event);
    }
  } thrower;
  // Posted and not sent, so that the exceptions rise through the event loop as those of real
  // handlers do. Events of equal priority arrive in the order posted, which fixes the order of the
  // boxes.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
  QCoreApplication::processEvents();
  // Two boxes prove that the loop went on to the second event after the first exception.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].caption, QStringLiteral("Quorvel"));
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Datei /x/a.jpg kann nicht geöffnet werden. No such file or directory."));
  // The exception's own text has no full stop; the box adds one.
  EXPECT_EQ(boxes_[1].text, QStringLiteral("Stream-Lesefehler."));
}

TEST_F(MainForm, VisitHomepageOpensTheHomePage) {
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.homePageLink->cursor().shape(), Qt::PointingHandCursor);
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  QTest::mouseClick(form.homePageLink, Qt::LeftButton);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  // Stops here if nothing was opened, as the next line reads the first address.
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(QString::fromLatin1(kHomePageUrl)));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainForm, HintLabelsShowTheirHintAfterRestingOnThem) {
  TQuorvelMainForm& form = Start();
  EXPECT_EQ(form.widthHint->toolTip(), QStringLiteral("Auto: Width is propotional to height."));
  EXPECT_EQ(form.heightHint->toolTip(), QStringLiteral("Auto: Height is propotional to width."));
  // The real output folder, with the platform's separator.
  EXPECT_EQ(form.folderHint->toolTip(),
            QDir::toNativeSeparators(
                QStringLiteral("Smaller images will be saved in the sub-directory [directory you've choosen]/downsampeled/....")));
  // In milliseconds, so the hint stays for two and a half seconds.
  EXPECT_EQ(form.folderHint->toolTipDuration(), 2500);
  // Sent to the label directly, so the test does not depend on where the real pointer is. The
  // three points are the local, window and screen positions.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), form.folderHint->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(form.folderHint, &enter);
  EXPECT_FALSE(QToolTip::isVisible()) << "not before the delay";
  // The delay runs on a timer, so the event loop has to run; ten seconds leave room for a slow
  // machine.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 10000));
  EXPECT_EQ(QToolTip::text(), form.folderHint->toolTip());
}

TEST_F(MainForm, FlatButtonsFrameOnlyWhileHoveredOrPressed) {
  TQuorvelMainForm& form = Start();
  TFlatButton* button = form.convertButton;
  // Taken before the pointer moves onto the button, as the picture without a frame that the other
  // two differ from.
  const QImage idle = button->grab().toImage();
  QTest::mouseMove(button);
  // Entering the button arrives as an event of its own, so the picture has to wait until the
  // button knows that the pointer is over it.
  ASSERT_TRUE(QTest::qWaitFor([button] { return button->underMouse(); }, 10000));
  const QImage hovered = button->grab().toImage();
  // Draws the button pressed without a click, so no conversion starts.
  button->setDown(true);
  const QImage pressed = button->grab().toImage();
  button->setDown(false);
  // Idle: the window's silver shows at the edge. Raised: a light line at the
  // top left edge; pressed: a dark one.
  const QColor silver(192, 192, 192);
  // The corner pixel belongs to the frame, so it alone tells the three states apart: equal to,
  // lighter than or darker than the window's silver.
  EXPECT_EQ(idle.pixelColor(0, 0), silver);
  EXPECT_GT(hovered.pixelColor(0, 0).lightness(), silver.lightness());
  EXPECT_LT(pressed.pixelColor(0, 0).lightness(), silver.lightness());
}

TEST_F(MainForm, CloseButtonClosesLikeTheCloseBox) {
  TQuorvelMainForm& form = Start();
  QTest::mouseClick(form.closeButton, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  // The click has to take the same way as closing the window, so the state is already stored when
  // the click returns.
  EXPECT_EQ(Stored().value(QStringLiteral("TQuorvelMainForm/Visible")).toString(), QStringLiteral("0"));
}

TEST_F(MainForm, ProgramEndsWithCodeZeroWhenTheMainWindowCloses) {
  TQuorvelMainForm& form = Start();
  // Waits in the queue until exec() runs, so the window closes while the program's main loop is
  // active.
  QTimer::singleShot(0, form.closeButton, [&form] { QTest::mouseClick(form.closeButton, Qt::LeftButton); });
  // If closing does not end the loop, this ends it with code 1 after 20 seconds, and the test
  // fails instead of hanging.
  QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace quorvel::ui

#include "main_form_test.moc"

/*
 * Keeps the main window's layout as one constant table in pixels at 96 dots per inch and turns it
 * into real pixels for a given scale. FitMainForm comes first: from the screen's scale and room it
 * chooses the layout's scale and the window's client size, and touches no widget. PlaceMainForm
 * then applies a scale to widgets that must already exist, matching them to rows by object name.
 * Both take the designed size from MainFormSizeAt, so the size reckoned with and the size set
 * agree at the same scale.
 */
#include "ui/main_form_layout.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/controls.h"
#include "ui/logos.h"

namespace quorvel::ui {
namespace {

constexpr bool kDecoration = true;

// The names are the keys PlaceMainForm looks widgets up by, so a row and its widget's object name
// must change together. Places inside a panel count from that panel: Image1 at left 5 in Panel1,
// itself at 205, lies 210 pixels from the window's left edge.
const TLayoutRow kLayout[] = {
    //                     left top  width height  font, parent, decoration, picture
    {"Panel1",               205, 0,   306, 69,  lfInherited, nullptr, kDecoration},
    {"Image1",               5,   5,   196, 61,  lfInherited, "Panel1", kDecoration, MakerLogo},
    {"Label3",               215, 15,  74,  13,  lfSmallUnderlined, "Panel1"},
    {"JvTransparentButton2", 35,  15,  136, 36},
    {"Shape1",               0,   70,  511, 5,   lfInherited, nullptr, kDecoration},
    {"ShellTreeView1",       10,  117, 491, 129},
    {"Label1",               10,  90,  126, 20,  lfNormal},
    {"Label2",               10,  300, 87,  20,  lfNormal},
    {"TrackBar1",            110, 300, 386, 36},
    {"Label4",               110, 340, 27,  20,  lfNormal},
    {"Label5",               460, 340, 45,  20,  lfNormal},
    {"Label6",               275, 340, 36,  20,  lfNormal},
    {"Label7",               10,  370, 70,  20,  lfNormal},
    {"TrackBar2",            110, 385, 386, 36},
    {"Label8",               110, 425, 27,  20,  lfNormal},
    {"Label9",               275, 425, 36,  20,  lfNormal},
    {"Label10",              460, 425, 45,  20,  lfNormal},
    {"Shape2",               0,   520, 511, 5,   lfInherited, nullptr, kDecoration},
    {"JvTransparentButton1", 345, 535, 151, 36,  lfBold},
    {"Label11",              110, 370, 47,  13,  lfSmallBold},
    {"Label12",              110, 450, 49,  13,  lfSmallBold},
    {"Label13",              110, 470, 75,  20,  lfNormal},
    {"Label14",              300, 470, 81,  20,  lfNormal},
    {"JvIntegerEdit1",       185, 470, 111, 28},
    {"JvIntegerEdit2",       385, 470, 116, 28},
    {"Label15",              10,  250, 185, 20,  lfNormal},
    {"JvIntegerEdit3",       200, 250, 101, 28},
    {"WidthAutoLabel",       265, 500, 22,  13,  lfSmall},
    {"HeightAutoLabel",      470, 500, 22,  13,  lfSmall},
    {"AllImagesLabel",       255, 280, 48,  13,  lfSmall},
    {"Label16",              0,   505, 110, 13,  lfSmall},
    {"Label17",              290, 500, 6,   13,  lfSmallUnderlined},
    {"Label18",              495, 500, 6,   13,  lfSmallUnderlined},
    {"Image2",               0,   525, 95,  56,  lfInherited, nullptr, kDecoration, SecondLogo},
    {"Shape3",               72,  525, 219, 55,  lfInherited, nullptr, kDecoration},
    {"Image3",               90,  540, 196, 35,  lfInherited, nullptr, kDecoration, ThirdLogo},
    {"Shape4",               290, 520, 6,   61,  lfInherited, nullptr, kDecoration},
    {"Label19",              145, 90,  9,   20,  lfNormalUnderlined},
    {"Shape5",               200, -1,  6,   72,  lfInherited, nullptr, kDecoration},
    // Beyond the designed layout, each in free space: the run's other
    // choices behind a button in the threshold row and, below it, where
    // they send the outputs; a field for the folder's path beside the
    // folder tree's caption; each slider's value below its caption; the
    // preview in the width's row, left of its caption; the presets
    // between the size's value and the preview.
    {"OptionsButton",        380, 250, 121, 28},
    {"OutputPlaceLabel",     305, 281, 200, 17,  lfSmall},
    {"FolderPathField",      160, 89,  341, 25,  lfSmall},
    {"QualityValueBox",      10,  326, 90,  28},
    {"SizeValueBox",         10,  395, 90,  28},
    {"PreviewButton",        5,   470, 100, 28},
    {"PresetCaption",        5,   428, 100, 13,  lfSmallBold},
    {"PresetList",           5,   443, 80,  25,  lfSmall},
    {"PresetButton",         87,  443, 18,  25,  lfSmall},
};

// Halves round away from zero: 5 at scale 1.5 is 7.5 and gives 8, and Shape5's top of -1 gives -2.
int ScaledEdge(int pixels96, double scale) { return static_cast<int>(std::lround(pixels96 * scale)); }

// The designed client area at scale.
QSize MainFormSizeAt(double scale) {
  return {ScaledEdge(kMainFormSize.width(), scale), ScaledEdge(kMainFormSize.height(), scale)};
}

}  // namespace

// The span views a static array, so it stays valid for as long as the program runs.
std::span<const TLayoutRow> MainFormLayout() { return kLayout; }

// At scale 1.25, Label17 (left 290, width 6) runs from 362.5, rounded to 363, to 370, and so is 7
// wide. Its width rounded by itself would be 8 and end it at 371, past its scaled right edge.
QRect PlacedRect(const TLayoutRow& row, double scale) {
  const int left = ScaledEdge(row.left, scale);
  const int top = ScaledEdge(row.top, scale);
  return QRect(left, top, ScaledEdge(row.left + row.width, scale) - left, ScaledEdge(row.top + row.height, scale) - top);
}

TMainFormFit FitMainForm(double screenScale, double smallestScale, QSize room, int scrollBar) {
  const auto fits = [&room](double scale) {
    const QSize size = MainFormSizeAt(scale);
    return size.width() <= room.width() && size.height() <= room.height();
  };
  if (fits(screenScale)) return {screenScale, MainFormSizeAt(screenScale), MainFormSizeAt(screenScale)};
  // The tighter side decides. For a room of 1000 by 700 and a screen scale of 1.5, the layout
  // would need 765 by 870; the height allows 700 / 580, about 1.207, which gives 616 by 700. This
  // cannot reach screenScale, or the first test would have passed.
  const double largest = std::min(static_cast<double>(room.width()) / kMainFormSize.width(),
                                  static_cast<double>(room.height()) / kMainFormSize.height());
  if (largest >= smallestScale && fits(largest)) return {largest, MainFormSizeAt(largest), MainFormSizeAt(largest)};
  const double scale = std::min(screenScale, smallestScale);
  const QSize content = MainFormSizeAt(scale);
  // A scroll bar along one side takes room from the other, which may then
  // need its own.
  bool vertical = content.height() > room.height();
  bool horizontal = content.width() + (vertical ? scrollBar : 0) > room.width();
  // With content of 510 by 580, a room of 500 by 590 and a bar of 17, the height fits at first;
  // the horizontal bar then raises the need to 597, so a vertical one is added.
  vertical = vertical || content.height() + (horizontal ? scrollBar : 0) > room.height();
  horizontal = horizontal || content.width() + (vertical ? scrollBar : 0) > room.width();
  // A bar's thickness is added to the window where there is room, so that it does not cover
  // content: in a room of 600 by 500, content of 510 by 580 with a bar of 17 gives a client area
  // of 527 by 500.
  const QSize wanted(content.width() + (vertical ? scrollBar : 0), content.height() + (horizontal ? scrollBar : 0));
  return {scale, content, wanted.boundedTo(room)};
}

void PlaceMainForm(QWidget& content, double scale) {
  const int normal = Scaled(20, scale);
  const int small = Scaled(13, scale);
  const auto fontOf = [&](TLayoutFont font) {
    QFont chosen = FormFont(font == lfSmall || font == lfSmallBold || font == lfSmallUnderlined ? small : normal,
                            font == lfBold || font == lfSmallBold);
    chosen.setUnderline(font == lfNormalUnderlined || font == lfSmallUnderlined);
    return chosen;
  };
  // Set on the parent first: rows marked lfInherited get no font of their own below and take this
  // one through Qt's font inheritance.
  content.setFont(fontOf(lfNormal));
  content.setFixedSize(MainFormSizeAt(scale));
  for (const TLayoutRow& row : kLayout) {
    // The search goes through all descendants, so components inside Panel1 are found from content
    // too, without reading the row's parent.
    auto* component = content.findChild<QWidget*>(QString::fromLatin1(row.name));
    if (component == nullptr) throw std::logic_error(std::string("the main window has no ") + row.name);
    // Starts again from the table's font at each call, so that a font narrowed for one scale is
    // not carried over to the next.
    if (row.font != lfInherited) component->setFont(fontOf(row.font));
    component->setGeometry(PlacedRect(row, scale));
    auto* label = qobject_cast<QLabel*>(component);
    if (label != nullptr && row.picture != nullptr) label->setPixmap(row.picture(scale));
    if (auto* elided = qobject_cast<TElidedLabel*>(component)) {
      elided->Elide();
    } else if (label != nullptr && !label->text().isEmpty()) {
      // Needs the row's font and geometry set above, since it fits the text to the label's new
      // width and height. Labels without text, such as the pictures, are passed over.
      FitLabel(label, label->width(), label->height());
    }
  }
}

}  // namespace quorvel::ui

#include "ui/main_form_layout.h"

#include <QLabel>

#include <cmath>
#include <stdexcept>

#include "ui/controls.h"

namespace quorvel::ui {
namespace {

constexpr bool kDecoration = true;

const TLayoutRow kLayout[] = {
    //                     left top  width height  parent
    {"Panel1",               205, 0,   306, 69,  nullptr, kDecoration},
    {"Image1",               5,   5,   196, 61,  "Panel1", kDecoration},
    {"Label3",               215, 15,  74,  13,  "Panel1"},
    {"JvTransparentButton2", 35,  15,  136, 36},
    {"Shape1",               0,   70,  511, 5,   nullptr, kDecoration},
    {"ShellTreeView1",       10,  117, 491, 129},
    {"Label1",               10,  90,  126, 20},
    {"Label2",               10,  300, 87,  20},
    {"TrackBar1",            110, 300, 386, 36},
    {"Label4",               110, 340, 27,  20},
    {"Label5",               460, 340, 45,  20},
    {"Label6",               275, 340, 36,  20},
    {"Label7",               10,  370, 70,  20},
    {"TrackBar2",            110, 385, 386, 36},
    {"Label8",               110, 425, 27,  20},
    {"Label9",               275, 425, 36,  20},
    {"Label10",              460, 425, 45,  20},
    {"Shape2",               0,   520, 511, 5,   nullptr, kDecoration},
    {"JvTransparentButton1", 345, 535, 151, 36},
    {"Label11",              110, 370, 47,  13},
    {"Label12",              110, 450, 49,  13},
    {"Label13",              110, 470, 75,  20},
    {"Label14",              300, 470, 81,  20},
    {"JvIntegerEdit1",       185, 470, 111, 28},
    {"JvIntegerEdit2",       385, 470, 116, 28},
    {"Label15",              10,  250, 185, 20},
    {"JvIntegerEdit3",       200, 250, 101, 28},
    {"WidthAutoLabel",       265, 500, 22,  13},
    {"HeightAutoLabel",      470, 500, 22,  13},
    {"AllImagesLabel",       255, 280, 48,  13},
    {"Label16",              0,   505, 110, 13},
    {"Label17",              290, 500, 6,   13},
    {"Label18",              495, 500, 6,   13},
    {"Image2",               0,   525, 95,  56,  nullptr, kDecoration},
    {"Shape3",               72,  525, 219, 55,  nullptr, kDecoration},
    {"Image3",               90,  540, 196, 35,  nullptr, kDecoration},
    {"Shape4",               290, 520, 6,   61,  nullptr, kDecoration},
    {"Label19",              145, 90,  9,   20},
    {"Shape5",               200, -1,  6,   72,  nullptr, kDecoration},
    // Beyond the designed layout: in the free space of the threshold row.
    {"OptionsButton",        380, 250, 121, 28},
};

int ScaledEdge(int pixels96, double scale) { return static_cast<int>(std::lround(pixels96 * scale)); }

}  // namespace

std::span<const TLayoutRow> MainFormLayout() { return kLayout; }

QRect PlacedRect(const TLayoutRow& row, double scale) {
  const int left = ScaledEdge(row.left, scale);
  const int top = ScaledEdge(row.top, scale);
  return QRect(left, top, ScaledEdge(row.left + row.width, scale) - left, ScaledEdge(row.top + row.height, scale) - top);
}

void PlaceMainForm(QWidget& form, double scale) {
  form.setFixedSize(Scaled(kMainFormSize.width(), scale), Scaled(kMainFormSize.height(), scale));
  for (const TLayoutRow& row : kLayout) {
    auto* component = form.findChild<QWidget*>(QString::fromLatin1(row.name));
    if (component == nullptr) throw std::logic_error(std::string("the main window has no ") + row.name);
    component->setGeometry(PlacedRect(row, scale));
    if (auto* label = qobject_cast<QLabel*>(component); label != nullptr && !label->text().isEmpty()) {
      FitLabel(label, label->width(), label->height());
    }
  }
}

}  // namespace quorvel::ui

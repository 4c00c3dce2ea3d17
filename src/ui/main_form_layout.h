#pragma once
// Where every component of the main window lies: the window's layout as
// data, in one table, and the one computation that places it at a scale.

#include <QRect>
#include <QSize>
#include <QWidget>

#include <span>

namespace quorvel::ui {

// One component's place: pixels at 96 dots per inch, relative to its
// parent's client area.
struct TLayoutRow {
  const char* name;  // the component's object name
  int left, top, width, height;
  const char* parent = nullptr;  // the panel it lies in; nullptr: the window
  // A shape, picture or panel: it may reach past the window's edge and lie
  // under or over others, as designed. Controls and texts never do.
  bool decoration = false;
};

// The client area the table is laid out in, at 96 dots per inch.
inline constexpr QSize kMainFormSize{510, 580};

// Every component, in the order they are made (later ones lie on top where
// they overlap).
std::span<const TLayoutRow> MainFormLayout();

// row's rectangle in its parent at scale. Its edges are scaled and rounded,
// not its sizes, so that components that only touch at 96 dots per inch
// never overlap at another scale.
QRect PlacedRect(const TLayoutRow& row, double scale);

// Gives form its fixed size and every component of the table its place at
// scale, found by object name below form, and narrows each text label's font
// until its text fits its width (FitLabel). Every component must exist.
void PlaceMainForm(QWidget& form, double scale);

}  // namespace quorvel::ui

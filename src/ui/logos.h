#pragma once
// The maker's three logos of the main window: our own drawings at their
// designed sizes (pixels at 96 dots per inch), made at the layout's scale
// in the screen's own pixels, so that a scaled screen shows them sharp.

#include <QPixmap>

namespace quorvel::ui {

// 192 x 71: two landscapes and the name; the box shows 196 x 61 of it.
QPixmap MakerLogo(double scale);
// 72 x 54: a landscape.
QPixmap SecondLogo(double scale);
// 194 x 26: "JPEG batch resizer".
QPixmap ThirdLogo(double scale);

}  // namespace quorvel::ui

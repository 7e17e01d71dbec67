#pragma once
// The magnifier's source: a small square of the live desktop under the
// cursor, grabbed through Qt's own screen grab every effects tick. Small and
// synchronous on purpose: the full-desktop grab used for screenshots and
// recordings is far too slow for 30 grabs a second.
#include <QPixmap>
#include <QPoint>

#include <optional>

// The square of side 2 * `radius` (device-independent units) centred on the
// global point `global_center`, from the screen that holds the point, or the
// primary screen when none does. The image has the screen's physical pixels
// (its device pixel ratio set accordingly). Nothing when there is no screen
// or the grab yields no image.
std::optional<QPixmap> grab_desktop_region(QPoint global_center, int radius);

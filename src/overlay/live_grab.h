#pragma once
// The magnifier's source: a small square of the live desktop under the
// cursor, grabbed through Qt's own screen grab every effects tick. Small and
// synchronous on purpose: the full-desktop grab used for screenshots and
// recordings is far too slow for 30 grabs a second.
//
// The lens covers the very square it magnifies, so a plain screen grab would
// read the lens back and zoom into itself until it shows one flat colour.
// grab_desktop_region_beneath reads the desktop as it is beneath the
// overlay instead, where the window system can tell (platform/grab_beneath.h),
// and lets the caller paint the overlay's own content back on top.
#include <QPixmap>
#include <QPoint>
#include <QWindow>  // WId

#include <functional>
#include <optional>

class QPainter;
class QRectF;

// The square of side 2 * `radius` (device-independent units) centred on the
// global point `global_center`, from the screen that holds the point, or the
// primary screen when none does. The image has the screen's physical pixels
// (its device pixel ratio set accordingly). Nothing when there is no screen
// or the grab yields no image.
std::optional<QPixmap> grab_desktop_region(QPoint global_center, int radius);

// Paints the excluded window's own content of the global rectangle `source`
// (device-independent) into a painter set up in the grabbed square's
// device-independent coordinates.
using OverlayPainter = std::function<void(QPainter &painter, const QRectF &source)>;

// The same square, without the top-level window `excluded` and whatever lies
// above it, with `paint_over` called to put the excluded window's content
// back (without its live effects). Falls back to grab_desktop_region where
// the desktop beneath a window cannot be read.
std::optional<QPixmap> grab_desktop_region_beneath(WId excluded, QPoint global_center, int radius,
                                                   const OverlayPainter &paint_over);

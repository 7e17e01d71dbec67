/*
 * Copies a square of the desktop around a global point into a pixmap. The variant that leaves a
 * window out asks the platform layer first and drops back to the plain screen grab when that gives
 * no image. A missing screen or a standard exception ends in an empty result, so callers have one
 * failure case to handle.
 */
#include "overlay/live_grab.h"

#include "platform/grab_beneath.h"
#include "utils/logger.h"

#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <exception>

namespace {
Q_LOGGING_CATEGORY(lc_live_grab, "app.overlay.live_grab")

QScreen *screen_for(QPoint global_center)
{
    QScreen *screen = QGuiApplication::screenAt(global_center);
    return screen ? screen : QGuiApplication::primaryScreen();
}
}  // namespace

std::optional<QPixmap> grab_desktop_region(QPoint global_center, int radius)
{
    QScreen *screen = screen_for(global_center);
    if (!screen)
        return std::nullopt;
    try {
        // The grab takes its position relative to the screen, not to the desktop. For a screen
        // starting at x 1920, a centre at 2000 and a radius of 60, local x is 80 and the square
        // starts at 20.
        const QPoint local = global_center - screen->geometry().topLeft();
        QPixmap pixmap = screen->grabWindow(0, local.x() - radius, local.y() - radius, 2 * radius, 2 * radius);
        if (pixmap.isNull())
            return std::nullopt;
        return pixmap;
    } catch (const std::exception &e) {
        log_exception(lc_live_grab, QStringLiteral("Magnifier: desktop region grab failed"), e);
        return std::nullopt;
    }
}

std::optional<QPixmap> grab_desktop_region_beneath(WId excluded, QPoint global_center, int radius,
                                                   const OverlayPainter &paint_over)
{
    QScreen *screen = screen_for(global_center);
    if (!screen)
        return std::nullopt;
    try {
        // Qt keeps a screen's origin in native pixels and scales only
        // within the screen.
        const double dpr = screen->devicePixelRatio();
        const QPoint origin = screen->geometry().topLeft();
        const QPoint corner = global_center - QPoint(radius, radius);
        // Only the distance from the screen's origin is scaled. With origin 1920, ratio 1.5,
        // centre 2000 and radius 60, the corner 1940 becomes 1920 + 20 * 1.5 = 1950, and the side
        // is 180 pixels.
        const QPoint native_corner(origin.x() + static_cast<int>(std::nearbyint((corner.x() - origin.x()) * dpr)),
                                   origin.y() + static_cast<int>(std::nearbyint((corner.y() - origin.y()) * dpr)));
        const int native_side = static_cast<int>(std::nearbyint(2 * radius * dpr));
        std::optional<QImage> image =
            platform::grab_beneath().grab_beneath(excluded, QRect(native_corner, QSize(native_side, native_side)));
        if (!image)
            return grab_desktop_region(global_center, radius);
        // Must precede the painter: at ratio 1.5 the 180 pixels then measure 120 units, the size
        // `paint_over` is told.
        image->setDevicePixelRatio(dpr);
        if (paint_over) {
            QPainter painter(&*image);
            paint_over(painter, QRectF(corner, QSizeF(2 * radius, 2 * radius)));
        }
        return QPixmap::fromImage(std::move(*image));
    } catch (const std::exception &e) {
        log_exception(lc_live_grab, QStringLiteral("Magnifier: desktop region grab failed"), e);
        return std::nullopt;
    }
}

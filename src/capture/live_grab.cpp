/*
 * Grabs a square around a global point from one screen, reporting failure as an empty result and
 * logging exceptions.
 */
#include "capture/live_grab.h"

#include "utils/logger.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <exception>

namespace {
Q_LOGGING_CATEGORY(lc_live_grab, "app.capture.live_grab")
}

std::optional<QPixmap> grab_desktop_region(QPoint global_center, int radius)
{
    QScreen *screen = QGuiApplication::screenAt(global_center);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    try {
        // Window 0 is grabbed in screen-relative coordinates: on a screen at (1920, 0), centre
        // (2000, 100) with radius 50 gives a 100x100 square from (30, 50).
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

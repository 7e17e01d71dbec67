/*
 * Forwards window and shell requests to the platform backends, logging some of the outcomes, and
 * works out the virtual desktop from Qt's screens. Backend exceptions reach the caller;
 * set_click_through also logs an OverlayError on the way.
 */
#include "system/win32_utils.h"

#include "platform/shell.h"
#include "platform/window_shape.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lc_win32_utils, "app.system.win32_utils")

namespace {

QString hwnd_text(WId window)
{
    return QStringLiteral("0x%1").arg(static_cast<quintptr>(window), 0, 16);
}

}  // namespace

void set_click_through(WId window, bool enabled)
{
    try {
        platform::window_shape().set_click_through(window, enabled);
    } catch (const OverlayError &failure) {
        log_exception(lc_win32_utils(), QStringLiteral("Failed to toggle click-through on hwnd=%1").arg(hwnd_text(window)),
                      failure);
        // A bare throw passes on the same exception object, so its type and message survive the
        // logging.
        throw;
    }
    qCDebug(lc_win32_utils, "Click-through set to %s for hwnd=%s", enabled ? "true" : "false",
            qPrintable(hwnd_text(window)));
}

bool is_window_above(WId upper, WId lower)
{
    return platform::window_shape().is_window_above(upper, lower);
}

void set_autostart(bool enabled)
{
    platform::shell().set_autostart(enabled);
    // Reached only when the backend did not throw, so the log never claims a change that failed.
    qCInfo(lc_win32_utils, "Autostart with Windows set to %s", enabled ? "true" : "false");
}

void open_in_explorer(const QString &folder_path)
{
    platform::shell().open_folder(folder_path);
}

void select_in_explorer(const QString &file_path)
{
    platform::shell().select_file(file_path);
}

QRect virtual_desktop_rect_from(const QList<QRect> &screen_geometries)
{
    QRect united;
    // Uniting with the initial null rectangle yields the other one unchanged. Example: (0, 0,
    // 1920, 1080) and (-1280, 0, 1280, 1024) give (-1280, 0, 3200, 1080).
    for (const QRect &geometry : screen_geometries)
        united = united.united(geometry);
    if (united.isEmpty()) {
        qCWarning(lc_win32_utils, "No screens detected; falling back to a 1920x1080 rect.");
        return QRect(0, 0, 1920, 1080);
    }
    return united;
}

QRect get_virtual_desktop_rect()
{
    QList<QRect> geometries;
    // Without a QGuiApplication the list stays empty, which leads to the fallback rectangle.
    if (qGuiApp) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *screen : screens)
            geometries.append(screen->geometry());
    }
    return virtual_desktop_rect_from(geometries);
}

#include "system/win32_utils.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lc_win32_utils, "app.system.win32_utils")

QRect virtual_desktop_rect_from(const QList<QRect> &screen_geometries)
{
    QRect united;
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
    if (qGuiApp) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *screen : screens)
            geometries.append(screen->geometry());
    }
    return virtual_desktop_rect_from(geometries);
}

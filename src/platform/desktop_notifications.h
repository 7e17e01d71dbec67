#pragma once
// The desktop's own notification service, where there is one: on free
// desktops the freedesktop Notifications service on the session bus (a tray
// icon there may be an XEmbed icon, whose balloons would be Qt's own bubble
// instead of the desktop's notifications). On Windows the tray's balloons
// are the system's notifications already; the null backend is unavailable.
// It needs the session bus, not the window system: the build's backend runs.
#include "platform/platform.h"

#include <QObject>
#include <QString>

namespace platform {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the service is running or can be started on demand.
    virtual bool available() const = 0;
    // Sends without waiting for the service. A clickable notification emits
    // `clicked` when the user activates it; only the latest one counts.
    virtual void show(const QString &title, const QString &message, bool clickable, int timeout_ms) = 0;

signals:
    void clicked();
};

// A new notifier, owned by `parent`.
DesktopNotifier *make_desktop_notifier_null(QObject *parent);
DesktopNotifier *make_desktop_notifier_x11(QObject *parent);

inline DesktopNotifier *make_desktop_notifier(QObject *parent)
{
#if LUMIDRAW_WITH_X11
    if (built_backend() == Backend::x11)
        return make_desktop_notifier_x11(parent);
#endif
    return make_desktop_notifier_null(parent);
}

} // namespace platform

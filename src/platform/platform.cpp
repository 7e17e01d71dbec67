/*
 * Combines the backend fixed at build time with the platform Qt reports at run time; facilities
 * choose their implementation from the result.
 */
#include "platform/platform.h"

#include <QGuiApplication>

namespace platform {

Backend built_backend()
{
#if LUMIDRAW_WITH_X11
    return Backend::x11;
#elif LUMIDRAW_WITH_WINDOWS
    return Backend::windows;
#else
    return Backend::null;
#endif
}

Backend current_backend()
{
    // Before the application object exists there is no platform to ask about.
    if (!qGuiApp)
        return Backend::null;
    const QString name = QGuiApplication::platformName();
    switch (built_backend()) {
    case Backend::x11:
        // An X11 build running on Wayland or offscreen gets null here.
        return name == QLatin1String("xcb") ? Backend::x11 : Backend::null;
    case Backend::windows:
        return name == QLatin1String("windows") ? Backend::windows : Backend::null;
    case Backend::null:
        break;
    }
    return Backend::null;
}

std::string unavailable_text()
{
    const char *system = "native";
    switch (built_backend()) {
    case Backend::x11: system = "X11"; break;
    case Backend::windows: system = "Windows"; break;
    case Backend::null: break;
    }
    const QString name = qGuiApp ? QGuiApplication::platformName() : QStringLiteral("none");
    return std::string("the ") + system + " window system is not available (Qt platform '" + name.toStdString() + "')";
}

}  // namespace platform

#include "platform/desktop_grab.h"

DesktopPixels grab_desktop_pixels()
{
    throw DesktopGrabFailure("the desktop grab facility is unavailable on this platform");
}

const char *desktop_grab_method()
{
    return "none";
}

#include "platform/desktop_grab.h"
#include "platform/desktop_grab_winapi.h"
#include "system/win32_utils_winapi.h"

#include <QString>

namespace {

winapi::DesktopGrabber &grabber()
{
    static winapi::DesktopGrabber instance;
    return instance;
}

QRect to_qrect(const winapi::PhysicalRect &r)
{
    return QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width),
                 static_cast<int>(r.height));
}

} // namespace

DesktopPixels grab_desktop_pixels()
{
    winapi::DesktopImage image;
    const char *failed_call = "";
    const DWORD error = grabber().grab(image, failed_call);
    if (error != ERROR_SUCCESS)
        throw DesktopGrabFailure(QStringLiteral("%1 failed: %2")
                                     .arg(QString::fromLatin1(failed_call),
                                          QString::fromStdWString(winapi::system_error_text(error)))
                                     .toStdString());
    DesktopPixels out;
    out.bounds = to_qrect(image.bounds);
    for (const winapi::PhysicalRect &monitor : image.monitors)
        out.monitor_rects.append(to_qrect(monitor));
    out.bits = image.bits;
    out.bytes_per_line = image.bytes_per_line;
    out.alpha_undefined = true; // BitBlt leaves the fourth byte at zero
    return out;
}

const char *desktop_grab_method()
{
    return "bitblt";
}

/*
 * Serves a desktop grab by running the Win32 grabber and translating its result into the Qt-typed
 * DesktopPixels. A call without pixels only enumerates monitors, while a call with pixels goes
 * through the one long-lived winapi grabber. Either way a Win32 error code becomes a
 * DesktopGrabFailure that names the failing step.
 */
#include "platform/desktop_grab.h"
#include "platform/desktop_grab_winapi.h"
#include "platform/winapi_error.h"

namespace platform {
namespace {

QRect to_qrect(const winapi::PhysicalRect &r)
{
    return QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width),
                 static_cast<int>(r.height));
}

class WindowsDesktopGrabber final : public DesktopGrabber {
public:
    DesktopPixels grab(bool with_pixels) override
    {
        DesktopPixels out;
        const char *failed_call = "";
        // The bounds are the union of the monitor rectangles here: 1920x1080 at (0,0) beside
        // 1280x1024 at (1920,0) gives 3200x1080. No bitmap is created or touched.
        if (!with_pixels) {
            std::vector<winapi::PhysicalRect> monitors;
            const DWORD error = winapi::enumerate_monitors(monitors, failed_call);
            if (error != ERROR_SUCCESS)
                fail(failed_call, error);
            for (const winapi::PhysicalRect &monitor : monitors) {
                out.monitor_rects.append(to_qrect(monitor));
                out.bounds |= out.monitor_rects.back();
            }
            return out;
        }
        winapi::DesktopImage image;
        const DWORD error = _grabber.grab(image, failed_call);
        if (error != ERROR_SUCCESS)
            fail(failed_call, error);
        out.bounds = to_qrect(image.bounds);
        for (const winapi::PhysicalRect &monitor : image.monitors)
            out.monitor_rects.append(to_qrect(monitor));
        // Borrowed, not copied: the pointer goes stale at the next grab with pixels, so a caller
        // that keeps the image must copy it first.
        out.bits = image.bits;
        out.bytes_per_line = image.bytes_per_line;
        out.alpha_undefined = true; // BitBlt leaves the fourth byte at zero
        return out;
    }
    const char *method() const override { return "bitblt"; }

private:
    [[noreturn]] static void fail(const char *call, DWORD error)
    {
        throw DesktopGrabFailure(std::string(call) + " failed: " + winapi::to_utf8(winapi::system_error_text(error)));
    }

    winapi::DesktopGrabber _grabber;
};

} // namespace

DesktopGrabber &desktop_grabber_windows()
{
    static WindowsDesktopGrabber instance;
    return instance;
}

} // namespace platform

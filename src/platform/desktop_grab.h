#pragma once
// The desktop screen-grab facility: the bounding box of every monitor in
// physical pixels, in one call, with each monitor's physical rectangle.
//
// The pixels stay in a buffer of the backend (an MIT-SHM segment on X11, a
// DIB section on Windows) that is kept from one grab to the next, so that
// the recorder's ten grabs a second do not allocate tens of megabytes each
// time; the caller copies them out before it grabs again. Main thread only.
#include "platform/platform.h"

#include <QList>
#include <QRect>

#include <stdexcept>

namespace platform {

struct DesktopPixels {
    QRect bounds;                // physical desktop coordinates of the picture
    QList<QRect> monitor_rects;  // physical, in the order the system lists them
    const uchar *bits = nullptr; // 32-bit pixels, bytes B, G, R, X; valid until the next grab
    qsizetype bytes_per_line = 0;
    bool alpha_undefined = false; // the X byte holds whatever the system left there
};

// Raised with the system's own text when the desktop cannot be read, and
// saying that the facility is unavailable where the platform has none.
class DesktopGrabFailure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DesktopGrabber {
public:
    virtual ~DesktopGrabber() = default;

    // With `with_pixels` false only the bounds and the monitors are filled
    // (bits stay null), for a caller that composes the picture itself.
    virtual DesktopPixels grab(bool with_pixels = true) = 0;
    // How the last grab read the pixels ("shm", "get_image", "bitblt"), for
    // the log and the benchmarks.
    virtual const char *method() const = 0;
};

DesktopGrabber &desktop_grabber_null();
DesktopGrabber &desktop_grabber_x11();
DesktopGrabber &desktop_grabber_windows();

inline DesktopGrabber &desktop_grabber()
{
#if LUMIDRAW_WITH_X11
    if (current_backend() == Backend::x11)
        return desktop_grabber_x11();
#endif
#if LUMIDRAW_WITH_WINDOWS
    if (current_backend() == Backend::windows)
        return desktop_grabber_windows();
#endif
    return desktop_grabber_null();
}

} // namespace platform

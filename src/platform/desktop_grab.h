#pragma once
// The desktop screen-grab facility: the bounding box of every monitor in
// physical pixels, in one call, with each monitor's physical rectangle.
//
// The pixels stay in a buffer of the facility (an MIT-SHM segment on X11, a
// DIB section on Windows) that is kept from one grab to the next, so that
// the recorder's ten grabs a second do not allocate tens of megabytes each
// time; the caller copies them out before it grabs again. Grabs run on the
// main thread only.
#include <QList>
#include <QRect>

#include <stdexcept>

struct DesktopPixels {
    QRect bounds;               // physical desktop coordinates of the picture
    QList<QRect> monitor_rects; // physical, in the order the system lists them
    const uchar *bits = nullptr; // 32-bit pixels, bytes B, G, R, X; valid until the next grab
    qsizetype bytes_per_line = 0;
    bool alpha_undefined = false; // the X byte holds whatever the server left there
};

// Raised with the system's own text when the desktop cannot be read, and
// saying that the facility is unavailable where the platform has none.
class DesktopGrabFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

DesktopPixels grab_desktop_pixels();

// Which way the pixels came on the last grab ("shm", "get_image", "bitblt"),
// for the log and the benchmarks.
const char *desktop_grab_method();

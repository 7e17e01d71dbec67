#pragma once
// Keeps Lumidraw's own windows out of screen captures: the overlay, the
// toolbar and its popups, the toasts and the presenter windows must not show
// in a screenshot or a recording of the slide. Where the window system can
// leave a window out of every capture (Windows 10 2004 and later), this asks
// it to. X11 has no such switch; there the screenshot composes the desktop
// from the windows stacked beneath the overlay instead (grab_beneath).
#include "platform/platform.h"

class QWidget;

namespace platform {

class CaptureExclusion {
public:
    virtual ~CaptureExclusion() = default;
    virtual bool exclude(QWidget *window) const = 0;
};

const CaptureExclusion &capture_exclusion_null();
const CaptureExclusion &capture_exclusion_windows();

inline const CaptureExclusion &capture_exclusion()
{
#if LUMIDRAW_WITH_WINDOWS
    if (current_backend() == Backend::windows)
        return capture_exclusion_windows();
#endif
    return capture_exclusion_null();
}

} // namespace platform

// Asks for the top-level `window` (its native window is created if need be)
// to be left out of captures. Returns whether the window system now leaves
// it out; false where it cannot, which is logged, never raised.
inline bool exclude_window_from_capture(QWidget *window)
{
    return platform::capture_exclusion().exclude(window);
}

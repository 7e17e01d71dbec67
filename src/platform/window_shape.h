#pragma once
// Window shape and stacking: whether a top-level window takes mouse input,
// and the stacking order of top-level windows. Windows are the native
// handles Qt reports (QWidget::winId). Failures raise OverlayError with the
// whole message the program shows ("Could not toggle click-through: ...").
#include "platform/platform.h"

#include <QWindow>  // WId

namespace platform {

class WindowShape {
public:
    virtual ~WindowShape() = default;

    // Lets mouse input pass through `window` to whatever lies beneath it
    // (enabled), or makes it take input again. The window keeps painting
    // and is neither re-created nor re-mapped.
    virtual void set_click_through(WId window, bool enabled) const = 0;

    // Whether `lower` can be reached going down the stacking order from
    // `upper`. Reads the order, never changes it.
    virtual bool is_window_above(WId upper, WId lower) const = 0;
};

const WindowShape &window_shape_null();
const WindowShape &window_shape_x11();
const WindowShape &window_shape_windows();

// The running window system's.
inline const WindowShape &window_shape()
{
#if LUMIDRAW_WITH_X11
    if (current_backend() == Backend::x11)
        return window_shape_x11();
#endif
#if LUMIDRAW_WITH_WINDOWS
    if (current_backend() == Backend::windows)
        return window_shape_windows();
#endif
    return window_shape_null();
}

}  // namespace platform

#pragma once
// Hides the mouse pointer on the whole desktop while the laser pointer
// stands in for it. The overlay is click-through then, so the pointer is
// over other programs' windows and no cursor of ours applies: the window
// system itself has to leave it out.
//
// X11: XFixes HideCursor, which the server undoes by itself when our
// connection goes, so a crash cannot leave the pointer hidden. Windows: the
// standard system cursors are swapped for a blank one and the user's cursor
// scheme is loaded back to show them; since that would outlive a crash,
// recover() loads the scheme back once at start.
#include "platform/platform.h"

namespace platform {

class PointerVisibility {
public:
    virtual ~PointerVisibility() = default;
    // Returns whether the pointer is now hidden (or shown) as asked; a
    // failure is logged, never raised.
    virtual bool set_hidden(bool hidden) const = 0;
    // Undoes a hide that an earlier run left behind.
    virtual void recover() const = 0;
};

const PointerVisibility &pointer_visibility_null();
const PointerVisibility &pointer_visibility_x11();
const PointerVisibility &pointer_visibility_windows();

inline const PointerVisibility &pointer_visibility()
{
#if LUMIDRAW_WITH_X11
    if (current_backend() == Backend::x11)
        return pointer_visibility_x11();
#endif
#if LUMIDRAW_WITH_WINDOWS
    if (current_backend() == Backend::windows)
        return pointer_visibility_windows();
#endif
    return pointer_visibility_null();
}

} // namespace platform

// Hides the pointer everywhere on the desktop, or shows it again; whether
// that is done as asked. A failure is logged, never raised.
inline bool set_pointer_hidden(bool hidden)
{
    return platform::pointer_visibility().set_hidden(hidden);
}

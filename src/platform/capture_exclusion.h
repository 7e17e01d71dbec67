#pragma once
// Keeps Lumidraw's own windows out of screen captures: the overlay, the
// toolbar and its popups, the toasts and the presenter windows must not show
// in a screenshot or a recording of the slide. Where the window system can
// leave a window out of every capture (Windows 10 2004 and later), this asks
// it to. X11 has no such switch; there the screenshot composes the desktop
// from the windows stacked beneath the overlay instead.
class QWidget;

// Asks for the top-level `window` (its native window is created if need be)
// to be left out of captures. Returns whether the window system now leaves
// it out; false where it cannot, which is logged, never raised.
bool exclude_window_from_capture(QWidget *window);

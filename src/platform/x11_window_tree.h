#pragma once
// The X window tree as the window manager shapes it, for the X11 backends.
// Include only from *_x11.cpp files.
#include <xcb/xcb.h>

#include <optional>
#include <string>

// The deepest window hierarchy walked before giving up.
inline constexpr int X11_MAX_WINDOW_NESTING = 64;

struct X11TopLevel {
    xcb_window_t window = XCB_WINDOW_NONE;  // the child of the root holding the start window (the root itself
                                            // when the walk started there)
    xcb_window_t root = XCB_WINDOW_NONE;
};

// Walks up from `window` to its top-level ancestor: the window manager's
// frame when it reparents, else the window itself. Nothing when a request
// fails (with the X error's text in `failure`) or the nesting passes
// X11_MAX_WINDOW_NESTING.
std::optional<X11TopLevel> x11_top_level(xcb_connection_t *c, xcb_window_t window, std::string *failure = nullptr);

#pragma once
// Qt's own X connection and ownership of xcb replies, shared by the X11
// platform files. Include only from *_x11.cpp files: xcb stays out of the
// widely included headers.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};

// An xcb reply (or error), freed with the C allocator it came from.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Qt's X connection, or null on a platform without X11 (offscreen, Wayland)
// or when the connection has failed.
xcb_connection_t *x11_connection();

// The X screen Qt draws on (the first one; Lumidraw spans one X screen with
// all its monitors), or null.
const xcb_screen_t *x11_default_screen(xcb_connection_t *c);

// Whether the server lays 24- and 32-bit pixels out as 32-bit little-endian
// words, the byte order of QImage's 32-bit formats.
bool x11_pixels_are_32bit_lsb(xcb_connection_t *c);

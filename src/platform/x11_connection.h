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

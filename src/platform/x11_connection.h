#pragma once
// Qt's own X connection, ownership of xcb replies and errors, and interned
// atoms, shared by the X11 backends. Include only from *_x11.cpp files: xcb
// stays out of the widely included headers.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};

// An xcb reply (or error), freed with the C allocator it came from.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Qt's X connection, or null on a platform without X11 (offscreen, Wayland)
// or when the connection has failed.
xcb_connection_t *x11_connection();

// The reply to `cookie` through `reply_fn` (xcb_query_tree_reply, ...), with
// the request's error taken into `error` instead of reaching Qt's event loop
// as a logged X error: a window may vanish between two requests.
template <typename Fn, typename Cookie>
auto x11_reply(Fn reply_fn, xcb_connection_t *c, Cookie cookie, XcbReply<xcb_generic_error_t> *error = nullptr)
{
    xcb_generic_error_t *raw_error = nullptr;
    auto *reply = reply_fn(c, cookie, &raw_error);
    XcbReply<xcb_generic_error_t> owned_error(raw_error);
    if (error)
        *error = std::move(owned_error);
    return XcbReply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// "BadWindow (X error 3, resource 0x1a00004)".
std::string x11_error_text(const xcb_generic_error_t &error);

// The atom named `name` on `c`, interned once per connection and name;
// XCB_ATOM_NONE when the server does not answer. Thread-safe.
xcb_atom_t x11_atom(xcb_connection_t *c, std::string_view name);

// The X screen Qt draws on (the first one; Lumidraw spans one X screen with
// all its monitors), or null.
const xcb_screen_t *x11_default_screen(xcb_connection_t *c);

// Whether the server lays 24- and 32-bit pixels out as 32-bit little-endian
// words, the byte order of QImage's 32-bit formats.
bool x11_pixels_are_32bit_lsb(xcb_connection_t *c);

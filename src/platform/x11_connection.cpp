/*
 * Hands out Qt's own xcb connection and answers small questions about the server behind it: error
 * names, atoms, the first screen and the pixel layout. Only the atom lookup keeps state, a cache
 * guarded by a mutex. x11_connection() can return null and the functions that take a connection
 * use it unchecked, so callers test it first.
 */
#include "platform/x11_connection.h"

#include <QGuiApplication>

#include <map>
#include <mutex>
#include <sstream>
#include <utility>

xcb_connection_t *x11_connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // xcb keeps the connection object after a fatal error, so a non-null pointer alone does not
    // prove it usable.
    if (!x11 || !x11->connection() || xcb_connection_has_error(x11->connection()))
        return nullptr;
    return x11->connection();
}

std::string x11_error_text(const xcb_generic_error_t &error)
{
    // Indexed by the error code, so 3 gives BadWindow; codes from 18 up, extension errors among
    // them, print as "X error".
    static const char *const names[] = {
        "Success", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom", "BadCursor", "BadFont",
        "BadMatch", "BadDrawable", "BadAccess", "BadAlloc", "BadColor", "BadGC", "BadIDChoice", "BadName",
        "BadLength", "BadImplementation",
    };
    std::ostringstream out;
    out << (error.error_code < std::size(names) ? names[error.error_code] : "X error") << " (X error "
        << static_cast<unsigned>(error.error_code) << ", resource 0x" << std::hex << error.resource_id << ')';
    return out.str();
}

xcb_atom_t x11_atom(xcb_connection_t *c, std::string_view name)
{
    static std::mutex lock;
    static std::map<std::pair<xcb_connection_t *, std::string>, xcb_atom_t, std::less<>> atoms;
    std::pair<xcb_connection_t *, std::string> key(c, std::string(name));
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (const auto it = atoms.find(key); it != atoms.end())
            return it->second;
    }
    // The lock is not held during the round trip. Two threads may intern the same name at once;
    // both get the same atom, and emplace() keeps the first entry.
    const auto reply = x11_reply(&xcb_intern_atom_reply, c,
                                 xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()));
    // A failure is not cached, so a later call asks the server again.
    if (!reply || reply->atom == XCB_ATOM_NONE)
        return XCB_ATOM_NONE;
    const std::lock_guard<std::mutex> guard(lock);
    atoms.emplace(std::move(key), reply->atom);
    return reply->atom;
}

const xcb_screen_t *x11_default_screen(xcb_connection_t *c)
{
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data : nullptr;
}

bool x11_pixels_are_32bit_lsb(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool depth24 = false;
    bool depth32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24)
            depth24 = it.data->bits_per_pixel == 32;
        if (it.data->depth == 32)
            depth32 = it.data->bits_per_pixel == 32;
    }
    return depth24 && depth32;
}

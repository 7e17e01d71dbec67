/*
 * Rebuilds the desktop as it looks beneath one window, by asking the X server for each lower
 * window's own pixels. The entry point finds the excluded window's top-level ancestor, paints the
 * root background, then draws the windows stacked below it from bottom to top. It runs over Qt's
 * own xcb connection and gives up with an empty result when the pixel layout or the lack of a
 * compositing manager rules the method out. A single window that cannot be read is skipped
 * instead.
 */
#include "capture/live_grab.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace {

// Bounds the walk up the window tree, where each level costs a round trip to the server.
constexpr int MAX_WINDOW_NESTING = 64;

// xcb allocates replies with malloc, so they have to be released with free, not delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The connection belongs to Qt and must not be closed here. Null when the application runs on
// another platform plugin or the connection has broken.
xcb_connection_t *x11_connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || xcb_connection_has_error(x11->connection()))
        return nullptr;
    return x11->connection();
}

xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name)
{
    // The 0 means the atom is created if it does not exist yet, so NONE here stands for a failed
    // request, not for an unknown name.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The server lays 24- and 32-bit pixels out as 32-bit little-endian words.
bool pixels_are_32bit_lsb(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool depth24 = false;
    bool depth32 = false;
    // A depth the server does not list leaves its flag false, and so does a packed 24-bit layout;
    // read_pixels copies whole 32-bit words and could use neither.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24)
            depth24 = it.data->bits_per_pixel == 32;
        if (it.data->depth == 32)
            depth32 = it.data->bits_per_pixel == 32;
    }
    return depth24 && depth32;
}

// The position of the screen with this root in the server's list, needed because the compositing
// manager's selection is named per screen. -1 if no screen has it.
int screen_number(xcb_connection_t *c, xcb_window_t root)
{
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n)
        if (it.data->root == root)
            return n;
    return -1;
}

// Only a compositing manager keeps each window's contents apart from what
// covers it on screen.
bool has_compositing_manager(xcb_connection_t *c, xcb_window_t root)
{
    const int n = screen_number(c, root);
    if (n < 0)
        return false;
    // Screen 0 gives _NET_WM_CM_S0. A running manager owns this selection, so an owner of NONE
    // means there is none.
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S" + QByteArray::number(n));
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// `area` of `drawable` (drawable coordinates) as an image; opaque unless
// the drawable has an alpha channel (depth 32, premultiplied like Qt's).
std::optional<QImage> read_pixels(xcb_connection_t *c, xcb_drawable_t drawable, const QRect &area, uint8_t depth)
{
    if (depth != 24 && depth != 32)
        return std::nullopt;
    // The server rejects an area that reaches outside the drawable, which is why callers clip
    // first. The null error pointer drops the error, leaving only an empty reply.
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr));
    if (!reply)
        return std::nullopt;
    // At 32 bits a pixel neither the reply nor the QImage pads its rows, so one copy does: 100x100
    // pixels are 40000 bytes. A shorter reply is refused below, as the copy would read past its
    // end.
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < bytes)
        return std::nullopt;
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()), bytes);
    // The top byte is undefined at depth 24. Setting it, as in 0x00123456 to 0xff123456, keeps the
    // pixel from being blended as transparent.
    if (depth == 24) {
        auto *pixel = reinterpret_cast<quint32 *>(image.bits());
        for (std::size_t i = 0; i < bytes / 4; ++i)
            pixel[i] |= 0xff000000u;
    }
    return image;
}

// The desktop background, as the wallpaper setter left it on the root.
void paint_root_background(xcb_connection_t *c, xcb_window_t root, QImage &out, const QRect &area)
{
    // Black stays wherever no wallpaper covers the area. It also makes the image opaque from the
    // start, and drawing over it keeps it so.
    out.fill(Qt::black);
    for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const xcb_atom_t property = atom(c, name);
        if (property == XCB_ATOM_NONE)
            continue;
        Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        // A missing property has format 0, and one of another type comes back without a value, so
        // both are passed over here.
        if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4)
            continue;
        const xcb_pixmap_t pixmap = *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(value.get()));
        // The property can outlive the pixmap it names; the geometry request then fails and the
        // next property is tried.
        Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
        if (!size)
            continue;
        const QRect part = area & QRect(0, 0, size->width, size->height);
        if (part.isEmpty())
            continue;
        if (std::optional<QImage> pixels = read_pixels(c, pixmap, part, size->depth)) {
            // This painter ends on return, before the caller opens its own on the same image: a
            // QImage takes one painter at a time.
            QPainter painter(&out);
            painter.drawImage(part.topLeft() - area.topLeft(), *pixels);
            return;
        }
    }
}

}  // namespace

std::optional<QImage> _grab_native_beneath(WId excluded, const QRect &native_area)
{
    xcb_connection_t *c = x11_connection();
    if (!c || native_area.isEmpty() || !pixels_are_32bit_lsb(c))
        return std::nullopt;

    // The excluded window's top-level ancestor (its window manager frame).
    xcb_window_t top = static_cast<xcb_window_t>(excluded);
    xcb_window_t root = XCB_WINDOW_NONE;
    // Climbs until the parent is the root. If the limit is reached first, top is no child of the
    // root and the search in the stack below fails.
    for (int i = 0; i < MAX_WINDOW_NESTING; ++i) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree)
            return std::nullopt;
        root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        top = tree->parent;
    }
    // top equals root when the excluded id was the root window itself, which has nothing beneath
    // it.
    if (root == XCB_WINDOW_NONE || top == root || !has_compositing_manager(c, root))
        return std::nullopt;

    Reply<xcb_query_tree_reply_t> stack(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!stack)
        return std::nullopt;
    // Points into the reply's memory, so stack has to stay alive while children is used. The
    // server lists children from bottom to top.
    const xcb_window_t *children = xcb_query_tree_children(stack.get());
    const int count = xcb_query_tree_children_length(stack.get());
    int below = -1;
    for (int i = 0; i < count; ++i)
        if (children[i] == top)
            below = i;
    if (below < 0)
        return std::nullopt;

    // One round trip for all the windows beneath: send every request first.
    std::vector<xcb_get_window_attributes_cookie_t> attribute_cookies;
    std::vector<xcb_get_geometry_cookie_t> geometry_cookies;
    for (int i = 0; i < below; ++i) {
        attribute_cookies.push_back(xcb_get_window_attributes(c, children[i]));
        geometry_cookies.push_back(xcb_get_geometry(c, children[i]));
    }

    QImage out(native_area.size(), QImage::Format_ARGB32_Premultiplied);
    paint_root_background(c, root, out, native_area);
    QPainter painter(&out);
    for (int i = 0; i < below; ++i) {  // bottom to top
        // Both replies are fetched before any skip, since one left unread would stay queued on the
        // connection.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attribute_cookies[i], nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometry_cookies[i], nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // The reported position is the outer corner of the border, while pixels are addressed from
        // inside it: x 10 with a border of 2 starts at 12.
        const QRect inside(geometry->x + geometry->border_width, geometry->y + geometry->border_width,
                           geometry->width, geometry->height);
        const QRect part = inside & native_area;
        if (part.isEmpty())
            continue;
        // Moves the part into the window's own coordinates: for a window whose inside starts at x
        // -30, desktop x 0 is its column 30.
        if (std::optional<QImage> pixels =
                read_pixels(c, children[i], part.translated(-inside.topLeft()), geometry->depth))
            painter.drawImage(part.topLeft() - native_area.topLeft(), *pixels);
    }
    return out;
}

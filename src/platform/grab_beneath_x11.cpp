/*
 * Composes the desktop below one window by reading each lower window's own contents from the X
 * server and painting them from bottom to top. grab_beneath takes the stacking order, keeps the
 * visible windows that meet the area, and starts from the wallpaper unless an opaque window covers
 * the whole area. Requests go out in batches before the first reply of the batch is read, which
 * keeps the round trips few. Atoms, root and top-level frame persist between grabs in one shared
 * cache, refreshed when the connection or window changes or the frame is missing from the stack. A
 * layer that cannot be read is left out; earlier failures return nothing.
 */
#include "platform/grab_beneath.h"

#include "platform/x11_connection.h"
#include "platform/x11_window_tree.h"

#include <QPainter>

#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace platform {
namespace {

// Requests about windows that may vanish meanwhile take their errors with
// the reply (x11_reply), so that none reaches Qt's event loop as a logged
// X error.
template <typename T>
using Reply = XcbReply<T>;

// Counts through the connection's screens until one has this root: the first screen gives 0, the
// second 1, and a root that belongs to none gives -1.
int screen_number(xcb_connection_t *c, xcb_window_t root)
{
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n)
        if (it.data->root == root)
            return n;
    return -1;
}

// What stays the same from one tick to the next, so that a grab costs three
// round trips to the server, not a dozen.
struct Cache {
    // Connection and root together are the key for the atoms below: a change of either makes
    // refresh_cache look them up again.
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t compositor_selection = XCB_ATOM_NONE;
    xcb_atom_t root_pixmap_atoms[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
    WId excluded = 0;
    // Goes stale when the window gets another frame; grab_beneath notices because the old id is no
    // longer among the root's children.
    xcb_window_t top = XCB_WINDOW_NONE;  // the excluded window's top-level frame
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// Finds the frame anew each time but looks the atoms up only for a new connection or root. Nothing
// is written until the frame and screen are known, so a failure before that leaves the old entries
// whole.
bool refresh_cache(xcb_connection_t *c, WId excluded)
{
    Cache &k = cache();
    const std::optional<X11TopLevel> found = x11_top_level(c, static_cast<xcb_window_t>(excluded));
    // The root is not among its own children, so as a frame it could not be found in the stacking
    // order.
    if (!found || found->window == found->root)
        return false;
    const xcb_window_t top = found->window;
    const xcb_window_t root = found->root;
    if (k.connection != c || k.root != root) {
        const int n = screen_number(c, root);
        if (n < 0)
            return false;
        // The selection is named per screen, _NET_WM_CM_S0 for screen 0; a running compositing
        // manager owns it.
        k.compositor_selection = x11_atom(c, "_NET_WM_CM_S" + std::to_string(n));
        k.root_pixmap_atoms[0] = x11_atom(c, "_XROOTPMAP_ID");
        k.root_pixmap_atoms[1] = x11_atom(c, "ESETROOT_PMAP_ID");
        k.connection = c;
        k.root = root;
    }
    k.excluded = excluded;
    k.top = top;
    return k.compositor_selection != XCB_ATOM_NONE;
}

// `area` of `drawable` (drawable coordinates) as an image; opaque unless
// the drawable has an alpha channel (depth 32, premultiplied like Qt's).
std::optional<QImage> to_image(xcb_get_image_reply_t *reply, QSize size, uint8_t depth)
{
    if (!reply || (depth != 24 && depth != 32))
        return std::nullopt;
    // Both accepted depths take four bytes a pixel, so 100 x 50 needs 20000. A shorter reply is
    // refused, since the copy below would read past its end.
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply)) < bytes)
        return std::nullopt;
    // Rows of a 32-bit QImage have no padding, which lets one copy move the whole block.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::memcpy(image.bits(), xcb_get_image_data(reply), bytes);
    // At depth 24 the top byte carries no alpha. Setting it turns 0x00336699 into 0xff336699; with
    // a zero there the painter would blend the pixel as transparent.
    if (depth == 24) {
        auto *pixel = reinterpret_cast<quint32 *>(image.bits());
        for (std::size_t i = 0; i < bytes / 4; ++i)
            pixel[i] |= 0xff000000u;
    }
    return image;
}

// Waits for its reply at once, so each call costs a round trip; grab_beneath sends its window
// requests itself to share one.
std::optional<QImage> read_pixels(xcb_connection_t *c, xcb_drawable_t drawable, const QRect &area, uint8_t depth)
{
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u);
    Reply<xcb_get_image_reply_t> reply(x11_reply(&xcb_get_image_reply, c, cookie));
    return to_image(reply.get(), area.size(), depth);
}

// The desktop background, as the wallpaper setter left it on the root.
void paint_root_background(xcb_connection_t *c, xcb_window_t root, QImage &out, const QRect &area)
{
    // Black remains wherever no pixmap can be read or the pixmap does not reach.
    out.fill(Qt::black);
    // Tried in order; the first property that yields pixels ends the search.
    for (const xcb_atom_t property : cache().root_pixmap_atoms) {
        if (property == XCB_ATOM_NONE)
            continue;
        Reply<xcb_get_property_reply_t> value(
            x11_reply(&xcb_get_property_reply, c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1)));
        if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4)
            continue;
        const xcb_pixmap_t pixmap = *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(value.get()));
        // The property may name a pixmap that has since been freed. Asking for its size exposes
        // that, and also gives the depth and bounds for the read.
        Reply<xcb_get_geometry_reply_t> size(x11_reply(&xcb_get_geometry_reply, c, xcb_get_geometry(c, pixmap)));
        if (!size)
            continue;
        // The server refuses a read beyond the pixmap's edge. With a pixmap 1920 wide, an area 100
        // wide at x 1900 is cut to 20 columns, drawn at offset 0.
        const QRect part = area & QRect(0, 0, size->width, size->height);
        if (part.isEmpty())
            continue;
        if (std::optional<QImage> pixels = read_pixels(c, pixmap, part, size->depth)) {
            QPainter painter(&out);
            painter.drawImage(part.topLeft() - area.topLeft(), *pixels);
            return;
        }
    }
}

class X11GrabBeneath final : public GrabBeneath {
public:
    std::optional<QImage> grab_beneath(WId excluded, const QRect &native_area) const override;
};

std::optional<QImage> X11GrabBeneath::grab_beneath(WId excluded, const QRect &native_area) const
{
    xcb_connection_t *c = x11_connection();
    // The pixel layout is checked here because to_image copies the server's bytes unchanged into
    // 32-bit words.
    if (!c || native_area.isEmpty() || !x11_pixels_are_32bit_lsb(c))
        return std::nullopt;
    Cache &k = cache();
    if ((k.connection != c || k.excluded != excluded) && !refresh_cache(c, excluded))
        return std::nullopt;

    // Only a compositing manager keeps each window's contents apart from
    // what covers it on screen; asked together with the stacking order.
    const xcb_query_tree_cookie_t tree_cookie = xcb_query_tree(c, k.root);
    const xcb_get_selection_owner_cookie_t owner_cookie = xcb_get_selection_owner(c, k.compositor_selection);
    Reply<xcb_query_tree_reply_t> stack(x11_reply(&xcb_query_tree_reply, c, tree_cookie));
    Reply<xcb_get_selection_owner_reply_t> owner(x11_reply(&xcb_get_selection_owner_reply, c, owner_cookie));
    if (!stack || !owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Points into the reply that stack owns, so stack must outlive each use. The order is bottom
    // to top.
    const xcb_window_t *children = xcb_query_tree_children(stack.get());
    const int count = xcb_query_tree_children_length(stack.get());
    const auto index_of_top = [&] {
        for (int i = 0; i < count; ++i)
            if (children[i] == k.top)
                return i;
        return -1;
    };
    // Serves as both index and count: a frame at index 3 has children 0 to 2 beneath it.
    int below = index_of_top();
    if (below < 0) {  // re-framed since the last grab
        // The search reads k.top by reference and so sees the refreshed frame, but still in the
        // list fetched above. A frame newer than that list yields nothing this time.
        if (!refresh_cache(c, excluded) || (below = index_of_top()) < 0)
            return std::nullopt;
    }

    // The windows beneath (bottom to top), all asked in one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> attribute_cookies;
    std::vector<xcb_get_geometry_cookie_t> geometry_cookies;
    // Kept apart from the loop that reads the replies: joined, they would wait on the server once
    // per window.
    for (int i = 0; i < below; ++i) {
        attribute_cookies.push_back(xcb_get_window_attributes(c, children[i]));
        geometry_cookies.push_back(xcb_get_geometry(c, children[i]));
    }
    struct Layer {
        xcb_window_t window;
        QRect inside;  // root coordinates, without the border
        uint8_t depth;
        bool opaque;
    };
    std::vector<Layer> layers;
    for (int i = 0; i < below; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            x11_reply(&xcb_get_window_attributes_reply, c, attribute_cookies[i]));
        Reply<xcb_get_geometry_reply_t> geometry(x11_reply(&xcb_get_geometry_reply, c, geometry_cookies[i]));
        // A window that vanished has no reply; unmapped and input-only windows have no pixels to
        // read.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // The server gives the outer corner but a size without the border: x 100 with border 2
        // starts the contents at 102.
        const QRect inside(geometry->x + geometry->border_width, geometry->y + geometry->border_width,
                           geometry->width, geometry->height);
        if (inside.intersects(native_area))
            layers.push_back({children[i], inside, geometry->depth, geometry->depth == 24});
    }
    // Nothing beneath the topmost opaque window that covers the whole area shows.
    std::size_t first = 0;
    // Searches from the top down. If the middle of three layers covers the area, first becomes 1
    // and the lowest is never requested; if none does, first stays 0 and all are painted.
    for (std::size_t i = layers.size(); i-- > 0;)
        if (layers[i].opaque && layers[i].inside.contains(native_area)) {
            first = i;
            break;
        }
    // Tested again because first is 0 both when the lowest layer covers the area and when no layer
    // does.
    const bool covered = !layers.empty() && layers[first].opaque && layers[first].inside.contains(native_area);

    std::vector<xcb_get_image_cookie_t> image_cookies;
    for (std::size_t i = first; i < layers.size(); ++i) {
        // Reads are relative to the window's contents: an area at x 300 over contents starting at
        // 102 is read from 198.
        const QRect part = (layers[i].inside & native_area).translated(-layers[i].inside.topLeft());
        image_cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, layers[i].window,
                                              static_cast<int16_t>(part.x()), static_cast<int16_t>(part.y()),
                                              static_cast<uint16_t>(part.width()),
                                              static_cast<uint16_t>(part.height()), ~0u));
    }
    QImage out(native_area.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before painting. When covered,
    // plain black spares the round trips for the wallpaper.
    if (covered)
        out.fill(Qt::black);
    else
        paint_root_background(c, k.root, out, native_area);
    QPainter painter(&out);
    for (std::size_t i = first; i < layers.size(); ++i) {
        const QRect part = layers[i].inside & native_area;
        // The cookies begin at layer first, hence the shifted index.
        Reply<xcb_get_image_reply_t> reply(x11_reply(&xcb_get_image_reply, c, image_cookies[i - first]));
        // Drawing blends by alpha, so depth 32 windows let the layers already painted show
        // through.
        if (std::optional<QImage> pixels = to_image(reply.get(), part.size(), layers[i].depth))
            painter.drawImage(part.topLeft() - native_area.topLeft(), *pixels);
    }
    return out;
}

}  // namespace

const GrabBeneath &grab_beneath_x11()
{
    static const X11GrabBeneath instance;
    return instance;
}

}  // namespace platform

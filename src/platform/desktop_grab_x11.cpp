/*
 * Reads the root window of the X screen, clipped to the area its monitors cover, and hands out a
 * pointer to 32-bit pixels. Each grab first binds the shared State to the current connection, then
 * collects monitor rectangles, then tries MIT-SHM and falls back to a plain GetImage request. The
 * pixels stay owned by State, either in the shared segment or in the kept reply, so a later grab
 * overwrites or frees them. Failures that leave no usable image are thrown as DesktopGrabFailure.
 */
#include "platform/desktop_grab.h"
#include "platform/x11_connection.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

[[noreturn]] void fail(const std::string &why)
{
    throw DesktopGrabFailure(why);
}

// The SHM segment outlives a grab; a larger desktop replaces it.
struct ShmSegment {
    xcb_connection_t *connection = nullptr;
    xcb_shm_seg_t seg = 0;
    uchar *address = nullptr;
    std::size_t size = 0;

    // A non-null address marks a held segment, so a second call does nothing. The server is told
    // to detach only while the connection still works; our own mapping is dropped in either case.
    void release()
    {
        if (!address)
            return;
        if (connection && !xcb_connection_has_error(connection))
            xcb_shm_detach(connection, seg);
        shmdt(address);
        address = nullptr;
        size = 0;
    }
};

struct State {
    xcb_connection_t *connection = nullptr;
    bool randr_monitors = false; // RandR 1.5
    bool shm_usable = false;     // cleared for good when the server cannot attach
    ShmSegment segment;
    XcbReply<xcb_get_image_reply_t> plain_reply; // the fallback's pixels
    const char *method = "none";
};

State &state()
{
    static State instance;
    return instance;
}

// Rebinds the state when the connection differs from the last one. The old segment must go first,
// while its own connection pointer is still stored in it, and both capabilities are then probed
// again because they belong to the server.
void prepare(xcb_connection_t *c)
{
    State &s = state();
    if (s.connection == c)
        return;
    s.segment.release();
    s.plain_reply.reset();
    s.connection = c;
    s.randr_monitors = false;
    s.shm_usable = false;
    if (const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
        XcbReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // Version 1.5 passes and 1.4 does not; a missing reply counts as too old.
        s.randr_monitors = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    if (const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_shm_id); ext && ext->present) {
        XcbReply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        s.shm_usable = version != nullptr;
    }
}

// Returns an empty list when the server does not answer, which the caller treats as "use the whole
// root window".
QList<QRect> monitors(xcb_connection_t *c, xcb_window_t root)
{
    QList<QRect> rects;
    if (state().randr_monitors) {
        // The final 1 asks for active monitors only.
        XcbReply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        if (reply)
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it))
                rects.append(QRect(it.data->x, it.data->y, it.data->width, it.data->height));
        return rects;
    }
    // Before RandR 1.5: every lit CRTC is a monitor.
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources)
        return rects;
    const xcb_randr_crtc_t *crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
        // A CRTC without a mode is switched off and shows nothing, so it must not widen the
        // bounds.
        if (info && info->mode != XCB_NONE && info->width > 0 && info->height > 0)
            rects.append(QRect(info->x, info->y, info->width, info->height));
    }
    return rects;
}

// Makes the shared segment hold at least `size` bytes. A bigger one is kept as it is, so the
// segment grows but does not shrink on one connection. On false no segment is held, and whatever
// was created on the way has been undone.
bool ensure_segment(xcb_connection_t *c, std::size_t size)
{
    ShmSegment &seg = state().segment;
    if (seg.address && seg.size >= size)
        return true;
    seg.release();
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        // Without this the segment would outlive the process, since nothing is attached to it.
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t xid = xcb_generate_id(c);
    // The checked request waits for the server's verdict. That tells a refusal, such as from a
    // server on another machine, from success, and it ensures the server has attached before the
    // id is marked for removal below.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, xid, id, 0)));
    // Marked for removal now: it goes away with the last detach, even if we crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        return false;
    }
    seg = {c, xid, static_cast<uchar *>(address), size};
    return true;
}

// Returns the segment's address, or null when the caller should use the plain request instead.
const uchar *grab_shm(xcb_connection_t *c, xcb_window_t root, const QRect &area)
{
    State &s = state();
    // Four bytes per pixel, widened before multiplying so that the product is not computed in int:
    // 1920x1080 needs 8,294,400 bytes.
    const std::size_t size = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
    if (!s.shm_usable)
        return nullptr;
    if (!ensure_segment(c, size)) {
        s.shm_usable = false; // a remote server, or no SHM for us: plain requests from now on
        return nullptr;
    }
    xcb_generic_error_t *error = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, root, static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                          static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, s.segment.seg, 0),
        &error));
    XcbReply<xcb_generic_error_t> owned_error(error);
    // A failed read leaves shm_usable set, so only this grab falls back and the next one tries
    // shared memory again.
    if (!reply)
        return nullptr;
    s.method = "shm";
    return s.segment.address;
}

// Fetches the pixels through the X connection itself. The reply is stored in State because the
// returned pointer points into it; unlike grab_shm this throws instead of returning null, as there
// is no further fallback.
const uchar *grab_plain(xcb_connection_t *c, xcb_window_t root, const QRect &area)
{
    State &s = state();
    // Frees the previous image before asking for the next, so two full desktops are not held at
    // once.
    s.plain_reply.reset();
    xcb_generic_error_t *error = nullptr;
    s.plain_reply.reset(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        &error));
    // Takes ownership of the error so that it is freed, also when fail() throws.
    XcbReply<xcb_generic_error_t> owned_error(error);
    if (!s.plain_reply)
        fail("the X server refused to read the root window (error " +
             std::to_string(owned_error ? owned_error->error_code : 0) + ")");
    const std::size_t size = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
    // Callers read width * height * 4 bytes from the pointer, so a shorter reply must not get
    // through.
    if (static_cast<std::size_t>(xcb_get_image_data_length(s.plain_reply.get())) < size)
        fail("the X server sent fewer pixels than asked for");
    s.method = "get_image";
    return xcb_get_image_data(s.plain_reply.get());
}

class X11DesktopGrabber final : public DesktopGrabber {
public:
    DesktopPixels grab(bool with_pixels) override;
    // Names the path of the last successful pixel read, or "none" before the first; a call for
    // bounds only leaves it unchanged.
    const char *method() const override { return state().method; }
};

DesktopPixels X11DesktopGrabber::grab(bool with_pixels)
{
    xcb_connection_t *c = x11_connection();
    if (!c)
        fail("the desktop grab facility is unavailable: " + unavailable_text());
    prepare(c);
    const xcb_screen_t *screen = x11_default_screen(c);
    if (!screen)
        fail("the X server has no screen");
    // Everything after this assumes four bytes per pixel in little-endian order, including the
    // size computations and the stride, so other layouts are refused before any pixels are read.
    if ((screen->root_depth != 24 && screen->root_depth != 32) || !x11_pixels_are_32bit_lsb(c))
        fail("unsupported root window pixel format (depth " + std::to_string(screen->root_depth) + ")");

    DesktopPixels out;
    out.monitor_rects = monitors(c, screen->root);
    const QRect root(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // Stays empty when no monitor was reported, and the whole root is used then. Otherwise it is
    // cut to the root: a monitor spanning x 1920 to 3840 on a root 3000 wide yields a width of
    // 1080.
    QRect box;
    for (const QRect &r : std::as_const(out.monitor_rects))
        box |= r;
    // A monitor may reach past the root window; only the root can be read.
    out.bounds = box.isEmpty() ? root : (box & root);
    if (out.bounds.isEmpty())
        fail("the monitors lie outside the root window");
    if (!with_pixels)
        return out;
    const uchar *bits = grab_shm(c, screen->root, out.bounds);
    if (!bits)
        bits = grab_plain(c, screen->root, out.bounds);
    out.bits = bits;
    // Rows follow each other without padding at 32 bits per pixel: a width of 1366 gives 5464
    // bytes.
    out.bytes_per_line = static_cast<qsizetype>(out.bounds.width()) * 4;
    // At depth 24 the fourth byte of a pixel is filler, not alpha.
    out.alpha_undefined = screen->root_depth == 24;
    return out;
}

} // namespace

DesktopGrabber &desktop_grabber_x11()
{
    static X11DesktopGrabber instance;
    return instance;
}

} // namespace platform

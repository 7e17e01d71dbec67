#include "platform/window_shape.h"

#include "platform/x11_connection.h"
#include "platform/x11_window_tree.h"
#include "utils/exceptions.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <string>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lc_window_shape, "app.platform.window_shape")

// A reparenting window manager copies a client's input shape to its frame
// when told of a change, but may not look at it when it first frames the
// window (openbox does not), so a window made click-through before its first
// show would keep a frame that swallows the clicks. This filter announces the
// empty input shape again whenever one of our windows is framed. It keeps no
// list: the X server knows which windows have an empty input region.
class InputShapeKeeper final : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char *NAME = "lumidraw_input_shape_keeper";

    explicit InputShapeKeeper(xcb_connection_t *c) : QObject(QCoreApplication::instance()), _c(c)
    {
        setObjectName(QLatin1String(NAME));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~InputShapeKeeper() override
    {
        // As a child of the application, it usually goes while the application itself is destroyed.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    static void ensure_installed(xcb_connection_t *c)
    {
        if (!QCoreApplication::instance()->findChild<QObject *>(QLatin1String(NAME), Qt::FindDirectChildrenOnly))
            new InputShapeKeeper(c);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
            return false;
        const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (reparent->event != reparent->window)
            return false;
        // The window may be gone already; its error is taken with the reply.
        const auto input = x11_reply(&xcb_shape_get_rectangles_reply, _c,
                                     xcb_shape_get_rectangles(_c, reparent->window, XCB_SHAPE_SK_INPUT));
        if (input && xcb_shape_get_rectangles_rectangles_length(input.get()) == 0) {
            xcb_shape_rectangles(_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                                 reparent->window, 0, 0, 0, nullptr);
            xcb_flush(_c);
            qCDebug(lc_window_shape, "Click-through re-announced for hwnd=0x%x after it was framed",
                    static_cast<unsigned>(reparent->window));
        }
        return false;
    }

private:
    xcb_connection_t *_c;
};

X11TopLevel top_level_or_throw(xcb_connection_t *c, WId window)
{
    std::string failure;
    const std::optional<X11TopLevel> top = x11_top_level(c, static_cast<xcb_window_t>(window), &failure);
    if (!top)
        throw OverlayError("Could not check window Z-order: " + failure);
    return *top;
}

class X11WindowShape final : public WindowShape {
public:
    void set_click_through(WId window, bool enabled) const override;
    bool is_window_above(WId upper, WId lower) const override;
};

void X11WindowShape::set_click_through(WId window, bool enabled) const
{
    const auto fail = [](const std::string &cause) { throw OverlayError("Could not toggle click-through: " + cause); };
    xcb_connection_t *c = x11_connection();
    if (!c)
        fail(unavailable_text());
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        fail("the X server has no XFixes extension");
    // Qt negotiated XFixes on this connection already; asking again is one
    // round trip and keeps this independent of Qt's internals.
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!version || version->major_version < 2)
        fail("the X server's XFixes extension is older than version 2");

    // An empty input region lets every pointer event fall through to the
    // windows beneath; region None restores the default, the whole window.
    xcb_xfixes_region_t region = XCB_XFIXES_REGION_NONE;
    if (enabled) {
        region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region, 0, nullptr);
    }
    const xcb_void_cookie_t cookie = xcb_xfixes_set_window_shape_region_checked(
        c, static_cast<xcb_window_t>(window), XCB_SHAPE_SK_INPUT, 0, 0, region);
    if (enabled)
        xcb_xfixes_destroy_region(c, region);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    if (error)
        fail(x11_error_text(*error));
    if (enabled)
        InputShapeKeeper::ensure_installed(c);
}

bool X11WindowShape::is_window_above(WId upper, WId lower) const
{
    xcb_connection_t *c = x11_connection();
    if (!c)
        throw OverlayError("Could not check window Z-order: " + unavailable_text());
    // The window manager stacks its frames, not the client windows inside
    // them, so both are compared by their top-level ancestors.
    const X11TopLevel upper_top = top_level_or_throw(c, upper);
    const X11TopLevel lower_top = top_level_or_throw(c, lower);
    const xcb_window_t upper_frame = upper_top.window;
    const xcb_window_t lower_frame = lower_top.window;
    if (upper_frame == lower_frame || upper_top.root != lower_top.root)
        return false;

    XcbReply<xcb_generic_error_t> error;
    const auto tree = x11_reply(&xcb_query_tree_reply, c, xcb_query_tree(c, upper_top.root), &error);
    if (!tree)
        throw OverlayError("Could not check window Z-order: " +
                           (error ? x11_error_text(*error) : std::string("the X connection failed")));
    // Children come bottom to top.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int upper_index = -1;
    int lower_index = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == upper_frame)
            upper_index = i;
        else if (children[i] == lower_frame)
            lower_index = i;
    }
    return upper_index >= 0 && lower_index >= 0 && upper_index > lower_index;
}

}  // namespace

const WindowShape &window_shape_x11()
{
    static const X11WindowShape instance;
    return instance;
}

}  // namespace platform

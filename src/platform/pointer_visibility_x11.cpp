/*
 * Hides and shows the pointer with XFixes requests on the root window of the default screen. One
 * shared object remembers the last state the server accepted, and set_hidden sends a request only
 * when that state changes.
 */
#include "platform/pointer_visibility.h"

#include "platform/x11_connection.h"

#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lc_pointer_visibility, "app.platform.pointer_visibility")

class X11PointerVisibility final : public PointerVisibility {
public:
    bool set_hidden(bool hidden) const override
    {
        xcb_connection_t *c = x11_connection();
        const xcb_screen_t *screen = c ? x11_default_screen(c) : nullptr;
        // Without a connection or screen nothing can be hidden, so a request to show counts as
        // done and a request to hide fails.
        if (!screen)
            return !hidden;
        // The server counts hides per client: a second one, or a show
        // without a hide, is refused, so only changes are sent.
        if (hidden == _hidden)
            return true;
        // XFixes expects a client to state its version before other requests, so this goes out
        // ahead of the first hide or show.
        if (!_version_known) {
            x11_reply(xcb_xfixes_query_version_reply, c,
                      xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION));
            _version_known = true;
        }
        const xcb_void_cookie_t cookie = hidden ? xcb_xfixes_hide_cursor_checked(c, screen->root)
                                                : xcb_xfixes_show_cursor_checked(c, screen->root);
        // Waits for the server's verdict, so a refusal is known before _hidden changes.
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(c, cookie)}) {
            qCWarning(lc_pointer_visibility, "Could not %s the mouse pointer: %s", hidden ? "hide" : "show",
                      x11_error_text(*error).c_str());
            return false;
        }
        _hidden = hidden;
        return true;
    }
    void recover() const override {}

private:
    mutable bool _hidden = false;
    mutable bool _version_known = false;
};

} // namespace

const PointerVisibility &pointer_visibility_x11()
{
    static const X11PointerVisibility instance;
    return instance;
}

} // namespace platform

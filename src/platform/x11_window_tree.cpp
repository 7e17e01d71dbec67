/*
 * Finds a window's top-level ancestor by asking the server for one parent at a time, a round trip
 * per level. The tree can change between requests, so the walk is bounded and ends with an error
 * text if a window vanishes.
 */
#include "platform/x11_window_tree.h"

#include "platform/x11_connection.h"

#include <sstream>

std::optional<X11TopLevel> x11_top_level(xcb_connection_t *c, xcb_window_t window, std::string *failure)
{
    xcb_window_t current = window;
    for (int depth = 0; depth < X11_MAX_WINDOW_NESTING; ++depth) {
        XcbReply<xcb_generic_error_t> error;
        const auto tree = x11_reply(&xcb_query_tree_reply, c, xcb_query_tree(c, current), &error);
        if (!tree) {
            if (failure)
                *failure = error ? x11_error_text(*error) : std::string("the X connection failed");
            return std::nullopt;
        }
        if (tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root)
            return X11TopLevel{current, tree->root};
        current = tree->parent;
    }
    // Reached after 64 queries: the start window and 63 ancestors.
    if (failure) {
        std::ostringstream out;
        out << "window 0x" << std::hex << window << " is nested too deeply";
        *failure = out.str();
    }
    return std::nullopt;
}

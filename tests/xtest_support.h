/*
 * Sends fake keyboard and mouse input to the X server for tests. The constructor opens a
 * connection and copies the server's keyboard table, which keycode uses to turn a symbol into the
 * key that produces it. Keys, buttons and pointer moves go out as XTest requests, each followed by
 * a round trip in sync, so the server has handled one before the next is sent. Check ok() before
 * sending anything.
 */
#pragma once
// Synthetic keys and clicks through XTest on a connection of the test's own:
// to the X server they look like a user's, so every client sees them as such.
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

class XTestInput {
public:
    XTestInput() : _c(xcb_connect(nullptr, nullptr))
    {
        const xcb_setup_t *setup = xcb_get_setup(_c);
        _root = xcb_setup_roots_iterator(setup).data->root;
        _first = setup->min_keycode;
        // Both ends of the range count, so keycodes 8 to 255 make 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *reply = xcb_get_keyboard_mapping_reply(
            _c, xcb_get_keyboard_mapping(_c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        if (reply) {
            _per = reply->keysyms_per_keycode;
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
            // The symbols lie inside the reply, so they have to be copied before it is freed.
            _syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
            std::free(reply);
        }
    }
    ~XTestInput() { xcb_disconnect(_c); }
    // The destructor closes the connection, so a copy would close it a second time.
    XTestInput(const XTestInput &) = delete;
    XTestInput &operator=(const XTestInput &) = delete;

    bool ok() const { return !xcb_connection_has_error(_c) && !_syms.empty(); }

    // The first keycode whose unshifted symbol is `keysym`; 0 when none.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        // Looks only at the first symbol of each key. With _first 8 and _per 7, a match at index
        // 14 is keycode 8 + 14 / 7 = 10. The test on _per keeps an empty table from causing an
        // endless loop.
        for (std::size_t i = 0; _per > 0 && i < _syms.size(); i += static_cast<std::size_t>(_per))
            if (_syms[i] == keysym)
                return static_cast<xcb_keycode_t>(_first + static_cast<int>(i) / _per);
        return 0;
    }

    void key(xcb_keysym_t keysym, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym)); }
    // Presses the keys in order, then releases them in reverse.
    void chord(const std::vector<xcb_keysym_t> &keysyms)
    {
        for (xcb_keysym_t sym : keysyms)
            key(sym, true);
        for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
            key(*it, false);
    }
    void move(int x, int y)
    {
        // Detail 0 makes the position absolute, measured from the corner of the root window; 1
        // would make it relative.
        xcb_test_fake_input(_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, _root, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), XCB_NONE);
        sync();
    }
    void button(uint8_t number, bool down) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, number); }
    void click(uint8_t number)
    {
        button(number, true);
        button(number, false);
    }

    static constexpr xcb_keysym_t CONTROL_L = 0xffe3, ALT_L = 0xffe9, SHIFT_L = 0xffe1;

private:
    void fake(uint8_t type, uint8_t detail)
    {
        xcb_test_fake_input(_c, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        sync();
    }
    void sync()
    {
        // The server answers requests of one connection in order, so this reply means the fake
        // input before it has been processed. The answer itself is not used. Other clients may
        // still have the event waiting in their queue.
        std::free(xcb_get_input_focus_reply(_c, xcb_get_input_focus(_c), nullptr));
    }

    xcb_connection_t *_c;
    xcb_window_t _root = XCB_NONE;
    int _first = 0;
    int _per = 0;
    // The keyboard table as one flat list, with _per entries for each keycode, starting at _first.
    std::vector<xcb_keysym_t> _syms;
};

// XInput 2 raw events on the root window, read on a connection and a thread
// of the listener's own. Raw events reach every client that selects them on
// the root, whatever window has the focus or a grab, and selecting them takes
// nothing away from anyone: the focused client still gets its keys and clicks.
#include "platform/global_input.h"

#include "platform/x11_connection.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

namespace platform {

namespace {

using Keysym = std::uint32_t;

constexpr Keysym XK_SHIFT_L = 0xffe1, XK_SHIFT_R = 0xffe2, XK_CONTROL_L = 0xffe3, XK_CONTROL_R = 0xffe4,
                 XK_META_L = 0xffe7, XK_META_R = 0xffe8, XK_ALT_L = 0xffe9, XK_ALT_R = 0xffea,
                 XK_SUPER_L = 0xffeb, XK_SUPER_R = 0xffec;
constexpr Keysym XK_F1 = 0xffbe;

Keysym keysym_of(const std::string &key)
{
    static const std::map<std::string, Keysym> named = {
        {"space", 0x0020},    {"enter", 0xff0d},     {"tab", 0xff09},  {"esc", 0xff1b},  {"backspace", 0xff08},
        {"delete", 0xffff},   {"insert", 0xff63},    {"home", 0xff50}, {"end", 0xff57},  {"page_up", 0xff55},
        {"page_down", 0xff56}, {"up", 0xff52},       {"down", 0xff54}, {"left", 0xff51}, {"right", 0xff53},
        {"print_screen", 0xff61}, {"pause", 0xff13}, {"menu", 0xff67},
    };
    if (key.size() == 1)
        return static_cast<unsigned char>(key[0]);  // Latin-1 keysyms are the character codes
    if (const auto it = named.find(key); it != named.end())
        return it->second;
    return XK_F1 + static_cast<Keysym>(std::stoi(key.substr(1)) - 1);  // "f1".."f24", checked by the parser
}

unsigned modifier_of(Keysym sym)
{
    switch (sym) {
    case XK_CONTROL_L:
    case XK_CONTROL_R:
        return MODIFIER_CTRL;
    case XK_ALT_L:
    case XK_ALT_R:
    case XK_META_L:
    case XK_META_R:
        return MODIFIER_ALT;
    case XK_SHIFT_L:
    case XK_SHIFT_R:
        return MODIFIER_SHIFT;
    case XK_SUPER_L:
    case XK_SUPER_R:
        return MODIFIER_SUPER;
    default:
        return MODIFIER_NONE;
    }
}

// The server's keyboard mapping: the first two levels of the first group of
// each keycode (unshifted and shifted).
struct KeyboardMap {
    std::array<std::array<Keysym, 2>, 256> levels{};

    void load(xcb_connection_t *c)
    {
        levels = {};
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count)),
            nullptr));
        if (!reply)
            return;
        const int per = reply->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        for (int i = 0; i < count && (i + 1) * per <= total; ++i)
            for (int level = 0; level < 2 && level < per; ++level)
                levels[static_cast<std::size_t>(first + i)][static_cast<std::size_t>(level)] = syms[i * per + level];
    }
    unsigned modifier(std::uint8_t keycode) const
    {
        return modifier_of(levels[keycode][0]) | modifier_of(levels[keycode][1]);
    }
};

// One X connection selecting raw events on the root, and the thread that
// reads them until stop() wakes it.
class RawEventThread : public InputListener {
public:
    explicit RawEventThread(std::uint32_t event_mask) : _event_mask(event_mask) {}
    ~RawEventThread() override { RawEventThread::stop(); }

    void start() override
    {
        if (_thread.joinable())
            return;
        int screen_number = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            throw GlobalInputError("could not open a connection to the X server");
        }
        try {
            _root = root_of(c, screen_number);
            select_raw_events(c, _event_mask);
            on_connected(c);
        } catch (...) {
            xcb_disconnect(c);
            throw;
        }
        _wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (_wake < 0) {
            xcb_disconnect(c);
            throw GlobalInputError(std::string("could not make a wake-up descriptor: ") + std::strerror(errno));
        }
        _c = c;
        _thread = std::thread([this] { run(); });
    }

    void stop() override
    {
        if (!_thread.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(_wake, &one, sizeof one);
        _thread.join();
        close(_wake);
        _wake = -1;
        xcb_disconnect(_c);
        _c = nullptr;
    }

protected:
    virtual void on_connected(xcb_connection_t *) {}
    virtual void on_event(xcb_connection_t *c, const xcb_generic_event_t *event) = 0;

    xcb_window_t _root = XCB_WINDOW_NONE;

private:
    static xcb_window_t root_of(xcb_connection_t *c, int screen_number)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen_number && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            throw GlobalInputError("the X server reported no screen");
        return it.data->root;
    }

    void select_raw_events(xcb_connection_t *c, std::uint32_t event_mask)
    {
        const xcb_query_extension_reply_t *xi = xcb_get_extension_data(c, &xcb_input_id);
        if (!xi || !xi->present)
            throw GlobalInputError("the X server has no XInput extension");
        _xi_opcode = xi->major_opcode;
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2)
            throw GlobalInputError("the X server's XInput extension is older than version 2");
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, event_mask};
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, _root, 1, &mask.head)));
        if (error)
            throw GlobalInputError("the X server refused raw input events (X error " + std::to_string(error->error_code) + ")");
    }

    void run()
    {
        pollfd fds[2] = {{xcb_get_file_descriptor(_c), POLLIN, 0}, {_wake, POLLIN, 0}};
        while (!xcb_connection_has_error(_c)) {
            while (xcb_generic_event_t *raw = xcb_poll_for_event(_c)) {
                const XcbReply<xcb_generic_event_t> event(raw);
                const auto type = event->response_type & 0x7f;
                if (type == XCB_GE_GENERIC &&
                    reinterpret_cast<const xcb_ge_generic_event_t *>(event.get())->extension == _xi_opcode)
                    on_event(_c, event.get());
                else if (type == XCB_MAPPING_NOTIFY)
                    on_connected(_c);
            }
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
    }

    std::uint32_t _event_mask;
    xcb_connection_t *_c = nullptr;
    std::uint8_t _xi_opcode = 0;
    int _wake = -1;
    std::thread _thread;
};


// ---- keyboard ----------------------------------------------------------------

class KeyboardListener final : public RawEventThread {
public:
    explicit KeyboardListener(const KeyBindings &bindings)
        : RawEventThread(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE),
          _entries(parse_hotkey_bindings(bindings))
    {
    }
    ~KeyboardListener() override { stop(); }

protected:
    void on_connected(xcb_connection_t *c) override
    {
        _map.load(c);
        _by_keycode.clear();
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            const Keysym sym = keysym_of(_entries[i].first.key);
            for (std::size_t keycode = 0; keycode < _map.levels.size(); ++keycode) {
                const auto &levels = _map.levels[keycode];
                const auto code = static_cast<std::uint8_t>(keycode);
                if (levels[0] == sym)
                    _by_keycode.emplace(code, std::pair{_entries[i].first.modifiers, i});
                else if (levels[1] == sym)
                    _by_keycode.emplace(code, std::pair{_entries[i].first.modifiers | MODIFIER_SHIFT, i});
            }
        }
    }

    void on_event(xcb_connection_t *, const xcb_generic_event_t *event) override
    {
        const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
        const std::uint8_t keycode = static_cast<std::uint8_t>(raw->detail);
        if (raw->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            _down.reset(keycode);
            return;
        }
        if (raw->event_type != XCB_INPUT_RAW_KEY_PRESS || _down.test(keycode))
            return;  // a held key repeating is still one press
        unsigned held = MODIFIER_NONE;
        for (std::size_t code = 0; code < _down.size(); ++code)
            if (_down.test(code))
                held |= _map.modifier(static_cast<std::uint8_t>(code));
        _down.set(keycode);
        const auto [first, last] = _by_keycode.equal_range(keycode);
        for (auto it = first; it != last; ++it)
            if (it->second.first == held) {
                _entries[it->second.second].second();
                return;
            }
    }

private:
    std::vector<std::pair<HotkeyCombination, KeyCallback>> _entries;
    KeyboardMap _map;
    // keycode -> (required modifiers, entry); the shifted level of a key
    // brings Shift into the requirement ("!" is Shift+1 on most layouts).
    std::multimap<std::uint8_t, std::pair<unsigned, std::size_t>> _by_keycode;
    std::bitset<256> _down;
};

// ---- mouse -------------------------------------------------------------------

class MouseListener final : public RawEventThread {
public:
    explicit MouseListener(MouseCallback callback)
        : RawEventThread(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE),
          _callback(std::move(callback))
    {
    }
    ~MouseListener() override { stop(); }

protected:
    void on_event(xcb_connection_t *c, const xcb_generic_event_t *event) override
    {
        const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
        const bool pressed = raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        if (!pressed && raw->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
            return;
        MouseButton button = MouseButton::OTHER;
        switch (raw->detail) {
        case 1: button = MouseButton::LEFT; break;
        case 2: button = MouseButton::MIDDLE; break;
        case 3: button = MouseButton::RIGHT; break;
        case 4: case 5: case 6: case 7: return;  // wheel notches
        case 8: button = MouseButton::BACK; break;
        case 9: button = MouseButton::FORWARD; break;
        default: break;
        }
        // Raw events carry no position; the pointer is where the press was.
        XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, _root), nullptr));
        if (!pointer)
            return;
        _callback(pointer->root_x, pointer->root_y, button, pressed);
    }

private:
    MouseCallback _callback;
};

class X11GlobalInput final : public GlobalInput {
public:
    bool available() const override { return true; }
    std::unique_ptr<InputListener> keyboard_listener(const KeyBindings &bindings) const override
    {
        return std::make_unique<KeyboardListener>(bindings);
    }
    std::unique_ptr<InputListener> mouse_listener(MouseCallback callback) const override
    {
        return std::make_unique<MouseListener>(std::move(callback));
    }
};

}  // namespace

const GlobalInput &global_input_x11()
{
    static const X11GlobalInput instance;
    return instance;
}

}  // namespace platform

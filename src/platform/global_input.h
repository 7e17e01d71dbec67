#pragma once
// Desktop-wide keyboard and mouse observation, free of Qt so that the Windows
// backend can be built and run on its own.
//
// Each listener runs on a thread of its own and calls back on that thread. It
// only watches: the focused application still receives every key and click,
// and nothing here may hold the desktop's input up. X11 reads XInput 2 raw
// events on a connection of its own; Windows installs low-level hooks whose
// procedures only record the event and hand it to a second thread that runs
// the callbacks. A build or a session without such a facility reports it as
// unavailable.
//
// Binding strings: keys joined by "+", modifiers and named keys in angle
// brackets, an ordinary key as its one lower-case character:
// "<ctrl>+<alt>+p", "<shift>+<f5>", "<cmd>+<space>". Exactly one key that is
// not a modifier; the combination fires when that key goes down while exactly
// the listed modifiers are held.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace global_input {

// A binding that cannot be parsed, or a listener that cannot run; the text
// says why.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Not MOD_*: <windows.h> defines those as macros.
enum Modifier : unsigned {
    MODIFIER_NONE = 0,
    MODIFIER_CTRL = 1u << 0,
    MODIFIER_ALT = 1u << 1,
    MODIFIER_SHIFT = 1u << 2,
    MODIFIER_SUPER = 1u << 3,
};

struct Combination {
    unsigned modifiers = MODIFIER_NONE;
    // The one ordinary key: a printable ASCII character other than "+" and
    // upper-case letters ("p", "3", "/"), or a named key ("f5", "space",
    // "page_up"; named_keys() lists them).
    std::string key;

    bool operator==(const Combination &) const = default;
};

// Throws Error with a message naming the binding and the part at fault.
Combination parse_binding(std::string_view binding);

// The binding as people write it: "<ctrl>+<alt>+p" -> "Ctrl+Alt+P".
std::string display_text(const Combination &combination);

// Every key name accepted between angle brackets besides the modifiers.
const std::vector<std::string_view> &named_keys();

// Whether this build and session can watch the desktop's input; when not,
// the reason.
bool available();
std::string unavailable_reason();

class KeyboardListener {
public:
    using Callback = std::function<void()>;
    // Parses every binding now and throws Error at the first one that fails.
    // Two entries with the same combination: the later one wins.
    explicit KeyboardListener(const std::vector<std::pair<std::string, Callback>> &bindings);
    ~KeyboardListener();
    KeyboardListener(const KeyboardListener &) = delete;
    KeyboardListener &operator=(const KeyboardListener &) = delete;

    // Starts the listening thread; throws Error when the facility cannot run
    // (no X server, no XInput 2, a hook refused). A second start does nothing.
    void start();
    // Ends and joins the thread; no callback runs after it returns. Safe to
    // call more than once.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

enum class MouseButton { LEFT, RIGHT, MIDDLE, BACK, FORWARD, OTHER };

class MouseListener {
public:
    // Global position in the desktop's device pixels, the button, and whether
    // it went down (true) or up. Wheel turns are not button presses.
    using Callback = std::function<void(int x, int y, MouseButton button, bool pressed)>;
    explicit MouseListener(Callback callback);
    ~MouseListener();
    MouseListener(const MouseListener &) = delete;
    MouseListener &operator=(const MouseListener &) = delete;

    void start();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace global_input

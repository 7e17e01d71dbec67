#pragma once
// Desktop-wide keyboard and mouse observation, for the global hotkeys and
// the click highlight.
//
// Each listener runs on a thread of its own and calls back on that thread. It
// only watches: the focused application still receives every key and click,
// and nothing here may hold the desktop's input up. X11 reads XInput 2 raw
// events on a connection of its own; Windows installs low-level hooks whose
// procedures only record the event and post it to a second thread that runs
// the callbacks (global_input_winapi.h). The null backend (offscreen, other
// systems) refuses to start with the reason.
#include "platform/global_input_bindings.h"
#include "platform/platform.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class InputListener {
public:
    virtual ~InputListener() = default;
    // Starts the listening thread; throws GlobalInputError when the facility
    // cannot run (no X server, no XInput 2, a hook refused). A second start
    // does nothing.
    virtual void start() = 0;
    // Ends and joins the thread; no callback runs after it returns. Safe to
    // call more than once, and before start.
    virtual void stop() = 0;
};

using KeyCallback = std::function<void()>;
// Binding string and what its combination calls, in order; of two entries
// with the same combination the later one wins.
using KeyBindings = std::vector<std::pair<std::string, KeyCallback>>;
// Global position in the desktop's device pixels, the button, and whether it
// went down (true) or up. Wheel turns are not button presses.
using MouseCallback = std::function<void(int x, int y, MouseButton button, bool pressed)>;

class GlobalInput {
public:
    virtual ~GlobalInput() = default;
    virtual bool available() const = 0;
    // Parses every binding now and throws GlobalInputError at the first one
    // that fails.
    virtual std::unique_ptr<InputListener> keyboard_listener(const KeyBindings &bindings) const = 0;
    virtual std::unique_ptr<InputListener> mouse_listener(MouseCallback callback) const = 0;
};

const GlobalInput &global_input_null();
const GlobalInput &global_input_x11();
const GlobalInput &global_input_windows();

// The running window system's.
inline const GlobalInput &global_input()
{
#if LUMIDRAW_WITH_X11
    if (current_backend() == Backend::x11)
        return global_input_x11();
#endif
#if LUMIDRAW_WITH_WINDOWS
    if (current_backend() == Backend::windows)
        return global_input_windows();
#endif
    return global_input_null();
}

}  // namespace platform

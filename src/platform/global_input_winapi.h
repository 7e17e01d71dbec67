#pragma once
// The Win32 core of the global input facility: low-level keyboard and mouse
// hooks, free of Qt so that the test suite builds it with mingw-w64 and runs
// it under Wine.
//
// Windows calls a low-level hook on the thread that installed it, through
// that thread's message loop, and holds the desktop's input until the
// procedure returns (and drops a hook that is too slow). So each hook has two
// threads of its own: the hook thread runs only the message loop and a
// procedure that records the event, matches it and posts it on; the dispatch
// thread takes the posted messages and runs the callbacks, however long they
// take. start() returns ERROR_SUCCESS or the Win32 code of the failed step.
#include "platform/global_input_bindings.h"
#include "platform/winapi_error.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace winapi {

class KeyboardHook final {
public:
    using Entry = std::pair<platform::HotkeyCombination, std::function<void()>>;
    // Combinations already parsed and free of duplicates.
    explicit KeyboardHook(std::vector<Entry> entries);
    ~KeyboardHook();
    KeyboardHook(const KeyboardHook &) = delete;
    KeyboardHook &operator=(const KeyboardHook &) = delete;

    DWORD start();  // ERROR_SUCCESS also when it runs already
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

class MouseHook final {
public:
    // Position in per-monitor-aware screen coordinates (device pixels).
    using Callback = std::function<void(int x, int y, platform::MouseButton button, bool pressed)>;
    explicit MouseHook(Callback callback);
    ~MouseHook();
    MouseHook(const MouseHook &) = delete;
    MouseHook &operator=(const MouseHook &) = delete;

    DWORD start();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace winapi

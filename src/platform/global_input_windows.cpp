#include "platform/global_input.h"

// Last: <windows.h> defines macros such as ERROR that clash with our names.
#include "platform/global_input_winapi.h"

namespace platform {
namespace {

[[noreturn]] void fail(DWORD code)
{
    throw GlobalInputError("could not install the low-level input hook: " +
                           winapi::to_utf8(winapi::system_error_text(code)));
}

class KeyboardListener final : public InputListener {
public:
    explicit KeyboardListener(std::vector<winapi::KeyboardHook::Entry> entries) : _hook(std::move(entries)) {}
    void start() override
    {
        if (const DWORD error = _hook.start(); error != ERROR_SUCCESS)
            fail(error);
    }
    void stop() override { _hook.stop(); }

private:
    winapi::KeyboardHook _hook;
};

class MouseListener final : public InputListener {
public:
    explicit MouseListener(MouseCallback callback) : _hook(std::move(callback)) {}
    void start() override
    {
        if (const DWORD error = _hook.start(); error != ERROR_SUCCESS)
            fail(error);
    }
    void stop() override { _hook.stop(); }

private:
    winapi::MouseHook _hook;
};

class WindowsGlobalInput final : public GlobalInput {
public:
    bool available() const override { return true; }
    std::unique_ptr<InputListener> keyboard_listener(const KeyBindings &bindings) const override
    {
        return std::make_unique<KeyboardListener>(parse_hotkey_bindings(bindings));
    }
    std::unique_ptr<InputListener> mouse_listener(MouseCallback callback) const override
    {
        return std::make_unique<MouseListener>(std::move(callback));
    }
};

}  // namespace

const GlobalInput &global_input_windows()
{
    static const WindowsGlobalInput instance;
    return instance;
}

}  // namespace platform

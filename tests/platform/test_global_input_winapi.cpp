// The Windows hooks on their own, without Qt: built with a Windows cross
// compiler, and run where a Windows API is at hand (Windows, or Wine). It
// feeds synthetic input through SendInput and waits for the callbacks; exit
// code 0 when every check passed.
#include "platform/global_input_winapi.h"

#include <atomic>
#include <functional>
#include <string>
#include <cstdio>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++failures;
}

void send_key(WORD vk, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

void chord(const std::vector<WORD> &keys)
{
    for (WORD vk : keys)
        send_key(vk, true);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        send_key(*it, false);
}

void send_button(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Waits, pumping this thread's messages, until `done` or two seconds.
template <class Done>
bool wait_for(Done done)
{
    for (int i = 0; i < 200 && !done(); ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }
    return done();
}

}  // namespace

int main()
{
    std::atomic<int> toggle{0}, undo{0};
    std::atomic<DWORD> callback_thread{0};
    const std::vector<std::pair<std::string, std::function<void()>>> bindings = {
        {"<ctrl>+<alt>+p", [&] { ++toggle; callback_thread = GetCurrentThreadId(); }},
        {"<ctrl>+z", [&] { ++undo; }}};
    winapi::KeyboardHook keys(platform::parse_hotkey_bindings(bindings));
    if (const DWORD error = keys.start(); error != ERROR_SUCCESS || keys.start() != ERROR_SUCCESS) {
        std::printf("FAIL: keyboard hook did not start: %s\n", winapi::to_utf8(winapi::system_error_text(error)).c_str());
        return 1;
    }
    chord({VK_LCONTROL, VK_LMENU, 'P'});
    check(wait_for([&] { return toggle == 1; }), "Ctrl+Alt+P fires its callback once");
    check(callback_thread != 0 && callback_thread != GetCurrentThreadId(), "the callback runs on a thread of its own");
    chord({VK_LCONTROL, VK_LSHIFT, 'Z'});
    chord({'Z'});
    send_key(VK_LCONTROL, true);
    chord({'Z'});
    chord({'Z'});
    send_key(VK_LCONTROL, false);
    check(wait_for([&] { return undo == 2; }) && toggle == 1, "Ctrl+Z fires per press, with exactly its modifiers");
    keys.stop();
    keys.stop();
    chord({VK_LCONTROL, 'Z'});
    wait_for([] { return false; });
    check(undo == 2, "nothing fires after stop");

    struct Press {
        int x, y;
        platform::MouseButton button;
        bool pressed;
    };
    std::vector<Press> presses;
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    winapi::MouseHook mouse([&](int x, int y, platform::MouseButton button, bool pressed) {
        EnterCriticalSection(&lock);
        presses.push_back({x, y, button, pressed});
        LeaveCriticalSection(&lock);
    });
    const auto count = [&] {
        EnterCriticalSection(&lock);
        const std::size_t n = presses.size();
        LeaveCriticalSection(&lock);
        return n;
    };
    if (const DWORD error = mouse.start(); error != ERROR_SUCCESS) {
        std::printf("FAIL: mouse hook did not start: %s\n", winapi::to_utf8(winapi::system_error_text(error)).c_str());
        return 1;
    }
    SetCursorPos(123, 45);
    send_button(MOUSEEVENTF_RIGHTDOWN);
    send_button(MOUSEEVENTF_RIGHTUP);
    check(wait_for([&] { return count() == 2; }), "a right click reports down and up");
    if (count() == 2) {
        check(presses[0].pressed && !presses[1].pressed, "down first, then up");
        check(presses[0].button == platform::MouseButton::RIGHT, "the right button");
        check(presses[0].x == 123 && presses[0].y == 45, "at the pointer");
    }
    mouse.stop();
    DeleteCriticalSection(&lock);
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

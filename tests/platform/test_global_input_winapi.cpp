// The Win32 core of the global input facility under Wine: the low-level
// hooks see SendInput's synthetic keys and clicks as they would a user's,
// match the combinations and run the callbacks on the dispatch thread.
#include "platform/global_input_winapi.h"

#include "wine_test.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

void send_key(WORD vk, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// Presses the keys in order, then releases them in reverse.
void chord(const std::vector<WORD> &keys)
{
    // chord({VK_LCONTROL, 'Z'}) sends Ctrl down, Z down, Z up, Ctrl up, so the modifier is already
    // held when the key that completes the combination goes down.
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

// Pumps this thread's messages until `done`, for at most `ms` milliseconds.
bool wait_for(const std::function<bool()> &done, int ms = 2000)
{
    // The condition is checked before each round and once more after the loop, so one that comes
    // true during the last sleep still counts. A condition that stays false turns this into a
    // fixed delay that keeps pumping.
    for (int waited = 0; waited < ms && !done(); waited += 10) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }
    return done();
}

using Bindings = std::vector<std::pair<std::string, std::function<void()>>>;

}  // namespace

WINE_TEST(a_combination_fires_once_per_press_with_exactly_its_modifiers_on_another_thread)
{
    // Callbacks run on another thread, hence the atomics. They are declared before the hook so
    // that they are destroyed after it.
    std::atomic<int> toggle{0}, undo{0};
    std::atomic<DWORD> callback_thread{0};
    const Bindings bindings = {{"<ctrl>+<alt>+p", [&] { ++toggle; callback_thread = GetCurrentThreadId(); }},
                               {"<ctrl>+z", [&] { ++undo; }}};
    winapi::KeyboardHook keys(platform::parse_hotkey_bindings(bindings));
    REQUIRE(keys.start() == ERROR_SUCCESS);
    CHECK(keys.start() == ERROR_SUCCESS);  // already running
    chord({VK_LCONTROL, VK_LMENU, 'P'});
    CHECK(wait_for([&] { return toggle == 1; }));
    CHECK(callback_thread != 0 && callback_thread != GetCurrentThreadId());
    chord({VK_LCONTROL, VK_LSHIFT, 'Z'});  // one modifier too many
    chord({'Z'});                          // one too few
    // Ctrl stays down across two Z presses, and both must count: matching depends on the modifiers
    // held, not on a fresh Ctrl press.
    send_key(VK_LCONTROL, true);
    chord({'Z'});
    chord({'Z'});
    send_key(VK_LCONTROL, false);
    CHECK(wait_for([&] { return undo == 2; }));
    // The wait above ends as soon as undo reaches 2. This pause gives a wrong extra firing, such
    // as one from Ctrl+Shift+Z, time to show up before the exact counts are checked.
    wait_for([] { return false; }, 200);
    CHECK_EQ(undo.load(), 2);
    CHECK_EQ(toggle.load(), 1);
    keys.stop();
    keys.stop();
    chord({VK_LCONTROL, 'Z'});
    wait_for([] { return false; }, 300);
    CHECK_EQ(undo.load(), 2);
}

WINE_TEST(a_shifted_symbol_needs_shift_on_its_key)
{
    std::atomic<int> bang{0};
    winapi::KeyboardHook keys(platform::parse_hotkey_bindings(Bindings{{"<ctrl>+!", [&] { ++bang; }}}));
    REQUIRE(keys.start() == ERROR_SUCCESS);
    // Ctrl+1 must not fire although "1" is the key that carries "!". With Shift added the chord
    // matches, so the two chords leave bang at 1.
    chord({VK_LCONTROL, '1'});
    chord({VK_LCONTROL, VK_LSHIFT, '1'});
    CHECK(wait_for([&] { return bang == 1; }));
    wait_for([] { return false; }, 200);
    CHECK_EQ(bang.load(), 1);
}

WINE_TEST(buttons_report_down_and_up_at_the_pointer)
{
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
    REQUIRE(mouse.start() == ERROR_SUCCESS);
    // The button events carry no movement of their own, so the pointer must be in place before
    // they are sent.
    SetCursorPos(123, 45);
    send_button(MOUSEEVENTF_RIGHTDOWN);
    send_button(MOUSEEVENTF_RIGHTUP);
    // Sent between the right and middle buttons: if the wheel were reported, it would take index 2
    // and the final check would fail.
    send_button(MOUSEEVENTF_WHEEL);  // not a button
    send_button(MOUSEEVENTF_MIDDLEDOWN);
    CHECK(wait_for([&] { return count() == 3; }));
    // The hook is stopped before its callback's lock is deleted and before presses is read without
    // locking.
    mouse.stop();
    DeleteCriticalSection(&lock);
    REQUIRE(presses.size() == 3);
    CHECK(presses[0].pressed && !presses[1].pressed);
    CHECK(presses[0].button == platform::MouseButton::RIGHT && presses[1].button == platform::MouseButton::RIGHT);
    CHECK_EQ(presses[0].x, 123);
    CHECK_EQ(presses[0].y, 45);
    CHECK(presses[2].button == platform::MouseButton::MIDDLE && presses[2].pressed);
}

WINE_TEST_MAIN()

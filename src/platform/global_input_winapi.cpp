#include "platform/global_input_winapi.h"

#include <bitset>
#include <map>
#include <string>

namespace winapi {

namespace {

constexpr UINT MSG_STOP = WM_APP + 1;
constexpr UINT MSG_KEY = WM_APP + 2;    // wParam: entry index
constexpr UINT MSG_MOUSE = WM_APP + 3;  // wParam: button | pressed << 8, lParam: x, y

// A thread with a message queue, started and stopped by its owner.
class MessageThread {
public:
    virtual ~MessageThread() = default;

    // Returns once the thread's queue exists and its set-up ran, with the
    // set-up's error code.
    DWORD start()
    {
        _ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!_ready)
            return GetLastError();
        _handle = CreateThread(nullptr, 0, &MessageThread::entry, this, 0, &_id);
        if (!_handle) {
            const DWORD error = GetLastError();
            CloseHandle(_ready);
            _ready = nullptr;
            return error;
        }
        WaitForSingleObject(_ready, INFINITE);
        CloseHandle(_ready);
        _ready = nullptr;
        if (_setup_error != ERROR_SUCCESS)
            join();
        return _setup_error;
    }

    void stop()
    {
        if (!_handle)
            return;
        PostThreadMessageW(_id, MSG_STOP, 0, 0);
        join();
    }

    bool post(UINT message, WPARAM wparam, LPARAM lparam) const
    {
        return PostThreadMessageW(_id, message, wparam, lparam) != 0;
    }

protected:
    // On the thread, before its loop; ERROR_SUCCESS or the failure's code.
    virtual DWORD setup() = 0;
    virtual void teardown() {}
    virtual void on_message(const MSG &) {}

private:
    static DWORD WINAPI entry(void *self_pointer)
    {
        auto *self = static_cast<MessageThread *>(self_pointer);
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
        self->_setup_error = self->setup();
        const bool ok = self->_setup_error == ERROR_SUCCESS;
        SetEvent(self->_ready);
        if (!ok)
            return 0;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.hwnd == nullptr && msg.message == MSG_STOP)
                break;
            if (msg.hwnd == nullptr)
                self->on_message(msg);
            else
                DispatchMessageW(&msg);
        }
        self->teardown();
        return 0;
    }

    void join()
    {
        WaitForSingleObject(_handle, INFINITE);
        CloseHandle(_handle);
        _handle = nullptr;
        _id = 0;
    }

    HANDLE _handle = nullptr;
    HANDLE _ready = nullptr;
    DWORD _id = 0;
    DWORD _setup_error = ERROR_SUCCESS;
};

// Runs the callbacks for the messages a hook thread posts.
class DispatchThread final : public MessageThread {
public:
    std::function<void(const MSG &)> handler;

protected:
    DWORD setup() override { return ERROR_SUCCESS; }
    void on_message(const MSG &msg) override { handler(msg); }
};

// Installs one low-level hook and keeps it until stopped. A hook procedure
// has no user argument; the thread's own pointer finds the listener.
template <class Listener>
class HookThread final : public MessageThread {
public:
    HookThread(int hook_type, HOOKPROC procedure, Listener *listener)
        : _type(hook_type), _procedure(procedure), _listener(listener)
    {
    }
    static thread_local Listener *current;

protected:
    DWORD setup() override
    {
        current = _listener;
        _listener->on_hook_thread();
        _hook = SetWindowsHookExW(_type, _procedure, GetModuleHandleW(nullptr), 0);
        if (_hook)
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_HOOK_NOT_INSTALLED;
    }
    void teardown() override
    {
        UnhookWindowsHookEx(_hook);
        _hook = nullptr;
        current = nullptr;
    }

private:
    int _type;
    HOOKPROC _procedure;
    Listener *_listener;
    HHOOK _hook = nullptr;
};

template <class Listener>
thread_local Listener *HookThread<Listener>::current = nullptr;

unsigned modifier_of(DWORD vk)
{
    switch (vk) {
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_CONTROL:
        return platform::MODIFIER_CTRL;
    case VK_LMENU:
    case VK_RMENU:
    case VK_MENU:
        return platform::MODIFIER_ALT;
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_SHIFT:
        return platform::MODIFIER_SHIFT;
    case VK_LWIN:
    case VK_RWIN:
        return platform::MODIFIER_SUPER;
    default:
        return platform::MODIFIER_NONE;
    }
}

// The virtual key of a binding's key and the modifiers the layout adds to
// reach it ("!" is Shift+1 on most layouts); false when this layout has none.
bool virtual_key_of(const std::string &key, BYTE &vk, unsigned &extra)
{
    static const std::map<std::string, BYTE> named = {
        {"space", VK_SPACE},     {"enter", VK_RETURN},       {"tab", VK_TAB},      {"esc", VK_ESCAPE},
        {"backspace", VK_BACK},  {"delete", VK_DELETE},      {"insert", VK_INSERT}, {"home", VK_HOME},
        {"end", VK_END},         {"page_up", VK_PRIOR},      {"page_down", VK_NEXT}, {"up", VK_UP},
        {"down", VK_DOWN},       {"left", VK_LEFT},          {"right", VK_RIGHT},  {"print_screen", VK_SNAPSHOT},
        {"pause", VK_PAUSE},     {"menu", VK_APPS},
    };
    extra = platform::MODIFIER_NONE;
    if (const auto it = named.find(key); it != named.end()) {
        vk = it->second;
        return true;
    }
    if (key.size() > 1) {  // "f1".."f24", checked by the parser
        vk = static_cast<BYTE>(VK_F1 + std::stoi(key.substr(1)) - 1);
        return true;
    }
    const char c = key[0];
    if (c >= 'a' && c <= 'z') {
        vk = static_cast<BYTE>(c - 'a' + 'A');
        return true;
    }
    if (c >= '0' && c <= '9') {
        vk = static_cast<BYTE>(c);
        return true;
    }
    const SHORT scan = VkKeyScanW(static_cast<WCHAR>(static_cast<unsigned char>(c)));
    if (scan == -1)
        return false;
    vk = LOBYTE(scan);
    const BYTE shift_state = HIBYTE(scan);
    if (shift_state & 1)
        extra |= platform::MODIFIER_SHIFT;
    if (shift_state & 2)
        extra |= platform::MODIFIER_CTRL;
    if (shift_state & 4)
        extra |= platform::MODIFIER_ALT;
    return true;
}

}  // namespace

// ---- keyboard ----------------------------------------------------------------

struct KeyboardHook::Impl {
    std::vector<Entry> entries;
    // Filled on the hook thread, read only by the hook procedure there.
    std::multimap<BYTE, std::pair<unsigned, std::size_t>> by_key;
    std::bitset<256> down;
    HookThread<Impl> hooks{WH_KEYBOARD_LL, &Impl::procedure, this};
    DispatchThread dispatch;
    bool running = false;

    // On the hook thread: its keyboard layout decides where symbols lie.
    void on_hook_thread()
    {
        by_key.clear();
        down.reset();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            BYTE vk = 0;
            unsigned extra = platform::MODIFIER_NONE;
            if (virtual_key_of(entries[i].first.key, vk, extra))
                by_key.emplace(vk, std::pair{entries[i].first.modifiers | extra, i});
        }
    }

    void on_key(WPARAM message, const KBDLLHOOKSTRUCT &key)
    {
        const DWORD vk = key.vkCode & 0xff;
        if (message == WM_KEYUP || message == WM_SYSKEYUP) {
            down.reset(vk);
            return;
        }
        if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN)
            return;
        // The system's key state, not ours, for what was held before this
        // event: a release can happen where no hook sees it (the secure
        // desktop of Ctrl+Alt+Del, a locked session), and a modifier left
        // held in our records would spoil every later combination.
        const auto held_down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
        if (down.test(vk) && held_down(static_cast<int>(vk)))
            return;  // a held key repeating is still one press
        down.set(vk);
        unsigned held = platform::MODIFIER_NONE;
        for (const DWORD modifier : {VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LSHIFT, VK_RSHIFT, VK_LWIN, VK_RWIN})
            if (modifier != vk && held_down(static_cast<int>(modifier)))
                held |= modifier_of(modifier);
        const auto [first, last] = by_key.equal_range(static_cast<BYTE>(vk));
        for (auto it = first; it != last; ++it)
            if (it->second.first == held) {
                dispatch.post(MSG_KEY, it->second.second, 0);
                return;
            }
    }

    static LRESULT CALLBACK procedure(int code, WPARAM wparam, LPARAM lparam)
    {
        if (code == HC_ACTION && HookThread<Impl>::current)
            HookThread<Impl>::current->on_key(wparam, *reinterpret_cast<const KBDLLHOOKSTRUCT *>(lparam));
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
};

// Starts the dispatch thread, then the hook; on failure nothing runs.
template <class Impl>
DWORD start_hook(Impl &impl)
{
    if (impl.running)
        return ERROR_SUCCESS;
    DWORD error = impl.dispatch.start();
    if (error != ERROR_SUCCESS)
        return error;
    error = impl.hooks.start();
    if (error != ERROR_SUCCESS) {
        impl.dispatch.stop();
        return error;
    }
    impl.running = true;
    return ERROR_SUCCESS;
}

// The hook first, so no new event arrives, then the ones posted already.
template <class Impl>
void stop_hook(Impl &impl)
{
    if (!impl.running)
        return;
    impl.hooks.stop();
    impl.dispatch.stop();
    impl.running = false;
}

KeyboardHook::KeyboardHook(std::vector<Entry> entries) : _impl(std::make_unique<Impl>())
{
    _impl->entries = std::move(entries);
    _impl->dispatch.handler = [impl = _impl.get()](const MSG &msg) {
        if (msg.message == MSG_KEY && msg.wParam < impl->entries.size())
            impl->entries[msg.wParam].second();
    };
}

KeyboardHook::~KeyboardHook()
{
    stop();
}

DWORD KeyboardHook::start()
{
    return start_hook(*_impl);
}

void KeyboardHook::stop()
{
    stop_hook(*_impl);
}

// ---- mouse -------------------------------------------------------------------

struct MouseHook::Impl {
    Callback callback;
    HookThread<Impl> hooks{WH_MOUSE_LL, &Impl::procedure, this};
    DispatchThread dispatch;
    bool running = false;

    void on_hook_thread() {}

    void on_mouse(WPARAM message, const MSLLHOOKSTRUCT &mouse)
    {
        platform::MouseButton button;
        bool pressed;
        switch (message) {
        case WM_LBUTTONDOWN: button = platform::MouseButton::LEFT; pressed = true; break;
        case WM_LBUTTONUP: button = platform::MouseButton::LEFT; pressed = false; break;
        case WM_RBUTTONDOWN: button = platform::MouseButton::RIGHT; pressed = true; break;
        case WM_RBUTTONUP: button = platform::MouseButton::RIGHT; pressed = false; break;
        case WM_MBUTTONDOWN: button = platform::MouseButton::MIDDLE; pressed = true; break;
        case WM_MBUTTONUP: button = platform::MouseButton::MIDDLE; pressed = false; break;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            button = HIWORD(mouse.mouseData) == XBUTTON1 ? platform::MouseButton::BACK
                     : HIWORD(mouse.mouseData) == XBUTTON2 ? platform::MouseButton::FORWARD
                                                           : platform::MouseButton::OTHER;
            pressed = message == WM_XBUTTONDOWN;
            break;
        default:
            return;  // moves and wheel turns
        }
        const WPARAM what = static_cast<WPARAM>(button) | (pressed ? 0x100u : 0u);
        const LPARAM where = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(mouse.pt.x)),
                                        static_cast<WORD>(static_cast<SHORT>(mouse.pt.y)));
        dispatch.post(MSG_MOUSE, what, where);
    }

    static LRESULT CALLBACK procedure(int code, WPARAM wparam, LPARAM lparam)
    {
        if (code == HC_ACTION && HookThread<Impl>::current)
            HookThread<Impl>::current->on_mouse(wparam, *reinterpret_cast<const MSLLHOOKSTRUCT *>(lparam));
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
};

MouseHook::MouseHook(Callback callback) : _impl(std::make_unique<Impl>())
{
    _impl->callback = std::move(callback);
    _impl->dispatch.handler = [impl = _impl.get()](const MSG &msg) {
        if (msg.message != MSG_MOUSE)
            return;
        const int x = static_cast<SHORT>(LOWORD(msg.lParam));
        const int y = static_cast<SHORT>(HIWORD(msg.lParam));
        impl->callback(x, y, static_cast<platform::MouseButton>(msg.wParam & 0xff), (msg.wParam & 0x100) != 0);
    };
}

MouseHook::~MouseHook()
{
    stop();
}

DWORD MouseHook::start()
{
    return start_hook(*_impl);
}

void MouseHook::stop()
{
    stop_hook(*_impl);
}

}  // namespace winapi

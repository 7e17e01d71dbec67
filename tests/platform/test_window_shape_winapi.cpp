// The Win32 core of window shape and stacking against real windows under Wine.
#include "platform/window_shape_winapi.h"

#include "wine_test.h"

namespace {

// Leaves every message to the default handling, so what the tests see comes from the system and
// the code under test alone.
LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A visible top-level window that is destroyed with the object.
class TestWindow {
public:
    explicit TestWindow(DWORD ex_style = 0, RECT area = {100, 100, 300, 300})
    {
        // Runs on the first construction only: a second RegisterClassW with the same name in one
        // process would fail, so later windows reuse the stored atom.
        static const ATOM window_class = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = plain_window_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"LumidrawWineTest";
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            return RegisterClassW(&wc);
        }();
        // The 16-bit atom takes the place of the class name; widened through ULONG_PTR its upper
        // bits are zero, which is how the system tells it from a string pointer. RECT holds edges
        // while the call wants a size, so the default area gives 300 - 100 = 200 each way.
        _hwnd = CreateWindowExW(ex_style, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(window_class)), L"test",
                                WS_POPUP | WS_VISIBLE, area.left, area.top, area.right - area.left,
                                area.bottom - area.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        pump();
    }
    ~TestWindow()
    {
        if (_hwnd)
            DestroyWindow(_hwnd);
    }
    // A copy would hold the same handle, and both destructors would destroy it.
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    HWND hwnd() const { return _hwnd; }
    LONG ex_style() const { return GetWindowLongW(_hwnd, GWL_EXSTYLE); }

    // Handles what is queued for this thread and returns once the queue is empty, so it never
    // blocks as GetMessageW would.
    static void pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

private:
    HWND _hwnd = nullptr;
};

constexpr LONG LAYERED = WS_EX_LAYERED;
// LONG matches what ex_style() returns; the underscore is needed because the Windows headers
// define TRANSPARENT as a macro.
constexpr LONG TRANSPARENT_ = WS_EX_TRANSPARENT;

// The flags make the call ignore the zero position and size and leave activation alone, so only
// the stacking changes.
void raise(HWND window)
{
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TestWindow::pump();
}

}  // namespace

WINE_TEST(click_through_switches_only_the_transparent_bit)
{
    TestWindow window(WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    REQUIRE(window.hwnd());
    // The starting style is read back, not assumed, because the system may add bits to those asked
    // for; the later checks are relative to it.
    const LONG before = window.ex_style();
    CHECK((before & (LAYERED | TRANSPARENT_)) == 0);

    // Disabling on a window that never had it still makes it layered.
    LONG reported = 0;
    CHECK_EQ(winapi::set_click_through(window.hwnd(), false, &reported), DWORD{ERROR_SUCCESS});
    CHECK_EQ(window.ex_style(), before | LAYERED);
    CHECK_EQ(reported, window.ex_style());

    CHECK_EQ(winapi::set_click_through(window.hwnd(), true, &reported), DWORD{ERROR_SUCCESS});
    CHECK_EQ(window.ex_style(), before | LAYERED | TRANSPARENT_);
    CHECK_EQ(reported, window.ex_style());

    // Twice on: unchanged.
    CHECK_EQ(winapi::set_click_through(window.hwnd(), true, &reported), DWORD{ERROR_SUCCESS});
    CHECK_EQ(window.ex_style(), before | LAYERED | TRANSPARENT_);

    CHECK_EQ(winapi::set_click_through(window.hwnd(), false, &reported), DWORD{ERROR_SUCCESS});
    CHECK_EQ(window.ex_style(), before | LAYERED);
    CHECK((window.ex_style() & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) == (WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
}

// Both windows cover 100 to 300 each way, so (200, 200) lies in both and stacking alone decides
// which is hit, until the upper one becomes transparent to the mouse.
WINE_TEST(click_through_window_lets_the_point_reach_the_one_beneath)
{
    TestWindow beneath;
    TestWindow above;
    REQUIRE(beneath.hwnd() && above.hwnd());
    raise(above.hwnd());
    const POINT centre{200, 200};
    REQUIRE(WindowFromPoint(centre) == above.hwnd());

    CHECK_EQ(winapi::set_click_through(above.hwnd(), true, nullptr), DWORD{ERROR_SUCCESS});
    TestWindow::pump();
    CHECK(WindowFromPoint(centre) == beneath.hwnd());

    CHECK_EQ(winapi::set_click_through(above.hwnd(), false, nullptr), DWORD{ERROR_SUCCESS});
    TestWindow::pump();
    CHECK(WindowFromPoint(centre) == above.hwnd());
}

WINE_TEST(click_through_on_a_destroyed_window_reports_the_error)
{
    // The handle outlives the inner scope, whose end destroys the window, so the call gets a value
    // that no longer names one.
    HWND gone = nullptr;
    {
        TestWindow window;
        gone = window.hwnd();
    }
    // A marker value: finding it again afterwards shows that a failed call leaves the output
    // alone.
    LONG reported = 12345;
    const DWORD error = winapi::set_click_through(gone, true, &reported);
    CHECK_EQ(error, DWORD{ERROR_INVALID_WINDOW_HANDLE});
    CHECK_EQ(reported, LONG{12345});
    const std::wstring text = winapi::system_error_text(error);
    CHECK(!text.empty() && text.back() != L'.' && text.back() != L'\n');
    // 1400 is the number of ERROR_INVALID_WINDOW_HANDLE, so this demands the system's own wording
    // instead of a bare number.
    CHECK(text != L"Windows error 1400");
}

WINE_TEST(z_order_walk_follows_the_stacking)
{
    TestWindow lower;
    TestWindow middle;
    TestWindow upper;
    REQUIRE(lower.hwnd() && middle.hwnd() && upper.hwnd());
    // Raised from the bottom up, so the order from the top is upper, middle, lower.
    raise(lower.hwnd());
    raise(middle.hwnd());
    raise(upper.hwnd());
    REQUIRE(GetWindow(upper.hwnd(), GW_HWNDNEXT) == middle.hwnd());

    bool above = false;
    // Directly beneath: one step.
    CHECK_EQ(winapi::is_window_above(upper.hwnd(), middle.hwnd(), &above), DWORD{ERROR_SUCCESS});
    CHECK(above);
    // A window between does not matter.
    CHECK_EQ(winapi::is_window_above(upper.hwnd(), lower.hwnd(), &above), DWORD{ERROR_SUCCESS});
    CHECK(above);
    // The other way round the walk runs off the bottom.
    CHECK_EQ(winapi::is_window_above(lower.hwnd(), upper.hwnd(), &above), DWORD{ERROR_SUCCESS});
    CHECK(!above);

    // The walk reads the order and never changes it.
    CHECK(GetWindow(upper.hwnd(), GW_HWNDNEXT) == middle.hwnd());
    CHECK(GetWindow(middle.hwnd(), GW_HWNDNEXT) == lower.hwnd());

    // Now the order is lower, upper, middle, and the question that gave false above must give
    // true.
    raise(lower.hwnd());
    CHECK_EQ(winapi::is_window_above(lower.hwnd(), upper.hwnd(), &above), DWORD{ERROR_SUCCESS});
    CHECK(above);
}

WINE_TEST(z_order_walk_from_a_destroyed_window_reports_the_error)
{
    TestWindow lower;
    HWND gone = nullptr;
    {
        TestWindow window;
        gone = window.hwnd();
    }
    // Starts as true so that the last check proves the failing call wrote false;
    // set_click_through, by contrast, leaves its output as it was.
    bool above = true;
    CHECK_EQ(winapi::is_window_above(gone, lower.hwnd(), &above), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    CHECK(!above);
}

WINE_TEST_MAIN()

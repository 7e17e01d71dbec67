// The Win32 core of the desktop grab and of capture exclusion, against the
// screen of a real Windows API implementation (Wine on the test X server).
#include "platform/capture_exclusion_winapi.h"
#include "platform/desktop_grab_winapi.h"

#include "wine_test.h"

namespace {

LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The default handling of WM_ERASEBKGND fills the window with its class brush, so no painting
    // code is needed.
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void pump()
{
    // Keeps going for about half a second even when the queue is empty, because messages may
    // arrive late and the screen needs time to show the result before it is grabbed.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(25);
    }
}

// A visible top-level window filled with one stock brush.
HWND solid_window(int brush, RECT area)
{
    // The brush belongs to the window class, and registering a name again fails without changing
    // it, so each colour needs a class of its own.
    const wchar_t *name = brush == WHITE_BRUSH ? L"LumidrawGrabWhite" : L"LumidrawGrabBlack";
    WNDCLASSW wc{};
    wc.lpfnWndProc = plain_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
    RegisterClassW(&wc);
    // Topmost keeps ordinary windows from covering the sampled points, and a popup has no frame,
    // so the brush fills the whole area.
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, name, L"grab", WS_POPUP | WS_VISIBLE, area.left, area.top,
                                area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(hwnd);
    pump();
    return hwnd;
}

unsigned pixel(const winapi::DesktopImage &image, long x, long y)
{
    // x and y are virtual screen coordinates, whose origin can be negative when a monitor lies
    // left of or above the primary one. With bounds.left at -1920, x = 200 is column 2120, byte
    // 8480 of its row.
    const unsigned char *p = image.bits + (y - image.bounds.top) * image.bytes_per_line + (x - image.bounds.left) * 4;
    return (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0]; // R, G, B from B, G, R, X
}

} // namespace

WINE_TEST(grab_covers_the_virtual_screen_and_lists_its_monitors)
{
    winapi::DesktopGrabber grabber;
    winapi::DesktopImage image;
    const char *failed = "";
    REQUIRE(grabber.grab(image, failed) == ERROR_SUCCESS);
    CHECK_EQ(image.bounds.width, static_cast<long>(GetSystemMetrics(SM_CXVIRTUALSCREEN)));
    CHECK_EQ(image.bounds.height, static_cast<long>(GetSystemMetrics(SM_CYVIRTUALSCREEN)));
    CHECK_EQ(image.bytes_per_line, image.bounds.width * 4);
    REQUIRE(!image.monitors.empty());
    // Finds the rightmost monitor edge, which must meet the right edge of the virtual screen; a
    // monitor missing on that side would leave it short.
    long right = image.bounds.left;
    for (const winapi::PhysicalRect &m : image.monitors) {
        CHECK(m.left >= image.bounds.left && m.top >= image.bounds.top);
        right = m.left + m.width > right ? m.left + m.width : right;
    }
    CHECK_EQ(right, image.bounds.left + image.bounds.width);
    std::vector<winapi::PhysicalRect> listed;
    CHECK(winapi::enumerate_monitors(listed, failed) == ERROR_SUCCESS);
    CHECK_EQ(listed.size(), image.monitors.size());
}

WINE_TEST(grab_reads_the_pixels_of_windows_on_screen)
{
    HWND white = solid_window(WHITE_BRUSH, {100, 100, 300, 200});
    HWND black = solid_window(BLACK_BRUSH, {400, 100, 600, 200});
    winapi::DesktopGrabber grabber;
    winapi::DesktopImage image;
    const char *failed = "";
    REQUIRE(grabber.grab(image, failed) == ERROR_SUCCESS);
    // Both points are the middles of their windows, well away from the edges.
    CHECK_EQ(pixel(image, 200, 150), 0xffffffu);
    CHECK_EQ(pixel(image, 500, 150), 0x000000u);
    // The bitmap is kept: a second grab lands in the same buffer.
    const unsigned char *first = image.bits;
    DestroyWindow(white);
    // Gives whatever lay under the white window time to be redrawn before the second grab.
    pump();
    REQUIRE(grabber.grab(image, failed) == ERROR_SUCCESS);
    CHECK(image.bits == first);
    // The same address alone could mean stale contents; the changed pixel shows that the buffer
    // was filled again.
    CHECK(pixel(image, 200, 150) != 0xffffffu);
    DestroyWindow(black);
}

WINE_TEST(capture_exclusion_is_set_only_where_the_system_honours_it)
{
    HWND window = solid_window(WHITE_BRUSH, {100, 300, 300, 400});
    // Starts as true so that the unsupported branch can tell that the call itself cleared it.
    bool excluded = true;
    const DWORD error = winapi::exclude_from_capture(window, excluded);
    if (!winapi::supports_capture_exclusion()) {
        // Older builds would black the window out instead: nothing is set.
        CHECK_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
        CHECK(!excluded);
        // Starts as nonzero for the same reason: a zero can only have come from the query.
        DWORD affinity = 1;
        if (GetWindowDisplayAffinity(window, &affinity))
            CHECK_EQ(affinity, static_cast<DWORD>(0));
        DestroyWindow(window);
        SKIP_CASE("this Windows (Wine) reports a build before 10 2004: exclusion not exercised");
    }
    CHECK_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    CHECK(excluded);
    DestroyWindow(window);
}

int wmain()
{
    return wine_test::run_all();
}

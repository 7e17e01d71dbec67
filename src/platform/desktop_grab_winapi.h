#pragma once
// The Win32 side of the desktop grab and of capture exclusion, free of Qt so
// that it builds and runs with a Windows toolchain on its own. Calls return
// ERROR_SUCCESS or the Win32 error code of the step that failed and name
// that step; the Qt adapters turn them into messages.
//
// The grab reads the virtual screen through the screen device context into a
// 32-bit top-down DIB section kept between grabs. It runs with the calling
// thread switched to per-monitor DPI awareness (v2, else v1) for the duration
// of the call, so the virtual-screen metrics, the monitor rectangles and the
// pixels all come in physical pixels even if the process was started with
// another awareness; the previous awareness is restored afterwards.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace winapi {

struct PhysicalRect {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
};

struct DesktopImage {
    PhysicalRect bounds;
    std::vector<PhysicalRect> monitors; // EnumDisplayMonitors order
    const unsigned char *bits = nullptr; // B, G, R, X per pixel, rows top-down
    long bytes_per_line = 0;
};

class DesktopGrabber {
public:
    DesktopGrabber() = default;
    ~DesktopGrabber();
    DesktopGrabber(const DesktopGrabber &) = delete;
    DesktopGrabber &operator=(const DesktopGrabber &) = delete;

    // Fills `out`, whose bits stay valid until the next grab or destruction.
    // On failure `failed_call` names the Win32 function that failed.
    DWORD grab(DesktopImage &out, const char *&failed_call);

private:
    DWORD _ensure_bitmap(HDC screen, long width, long height, const char *&failed_call);
    void _release();

    HDC _memory_dc = nullptr;
    HBITMAP _bitmap = nullptr;
    HGDIOBJ _previous = nullptr;
    void *_bits = nullptr;
    long _width = 0;
    long _height = 0;
};

// Every monitor's rectangle in physical desktop pixels (same DPI handling as
// the grab).
DWORD enumerate_monitors(std::vector<PhysicalRect> &out, const char *&failed_call);

// Whether this Windows leaves windows with WDA_EXCLUDEFROMCAPTURE out of
// captures (Windows 10 2004, build 19041, and later). Earlier builds treat
// the flag as WDA_MONITOR and would black the window out of every capture.
bool supports_capture_exclusion();

// Sets WDA_EXCLUDEFROMCAPTURE on `window` where supported; `excluded` tells
// whether the window is now left out. ERROR_SUCCESS when not supported.
DWORD exclude_from_capture(HWND window, bool &excluded);

} // namespace winapi

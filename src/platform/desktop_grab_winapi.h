#pragma once
// The Win32 side of the desktop grab, free of Qt so that it builds and runs
// with a Windows toolchain on its own. Calls return
// ERROR_SUCCESS or the Win32 error code of the step that failed and name
// that step; the Qt adapters turn them into messages.
//
// The grab reads the virtual screen through the screen device context into a
// 32-bit top-down DIB section kept between grabs. It runs with the calling
// thread switched to per-monitor DPI awareness (v2, else v1) for the duration
// of the call, so the virtual-screen metrics, the monitor rectangles and the
// pixels all come in physical pixels even if the process was started with
// another awareness; the previous awareness is restored afterwards.
#include <vector>

#include "platform/winapi.h"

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

} // namespace winapi

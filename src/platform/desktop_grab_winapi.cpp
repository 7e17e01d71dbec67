/*
 * Copies the whole virtual desktop into a DIB section and lists the monitors, in physical pixels.
 * A grab switches the thread's DPI awareness, enumerates the monitors, reads the desktop's bounds,
 * makes sure the bitmap fits and blits into it. The memory DC and bitmap are kept for the next
 * grab of the same size, so the returned bits belong to the grabber and are overwritten by that
 * grab. Failures come back as a Win32 error code with the name of the call that failed.
 */
#include "platform/desktop_grab_winapi.h"

namespace winapi {
namespace {

using SetThreadDpiAwarenessContextFn = HANDLE(WINAPI *)(HANDLE);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE; spelled
// out so that the code builds against SDKs that predate them.
HANDLE dpi_context(INT_PTR value)
{
    return reinterpret_cast<HANDLE>(value);
}

// While an object of this class lives, the thread sees physical pixels; the destructor puts the
// earlier awareness back. It has to be constructed before the metrics and monitors are read, or
// they could come back scaled.
class PerMonitorDpiScope final {
public:
    PerMonitorDpiScope()
    {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        if (user32)
            _set = reinterpret_cast<SetThreadDpiAwarenessContextFn>(
                reinterpret_cast<void *>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
        if (!_set)
            return; // before Windows 10 1607: the process-wide awareness Qt set applies
        // A null result means the context was refused, so the older one is tried. If that fails
        // too, `_previous` stays null and the destructor restores nothing.
        _previous = _set(dpi_context(-4));
        if (!_previous)
            _previous = _set(dpi_context(-3));
    }
    ~PerMonitorDpiScope()
    {
        if (_set && _previous)
            _set(_previous);
    }
    PerMonitorDpiScope(const PerMonitorDpiScope &) = delete;
    PerMonitorDpiScope &operator=(const PerMonitorDpiScope &) = delete;

private:
    SetThreadDpiAwarenessContextFn _set = nullptr;
    HANDLE _previous = nullptr;
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // A monitor whose details cannot be read is left out, and the enumeration goes on.
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT &r = info.rcMonitor;
        reinterpret_cast<std::vector<PhysicalRect> *>(data)->push_back(
            {r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return TRUE;
}

// Call it straight after the failing function, before another call can change the last error. The
// fallback keeps a failure from being reported as ERROR_SUCCESS.
DWORD last_error_or(DWORD fallback)
{
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

// Relies on the caller's DPI scope.
DWORD enumerate_monitors_unscoped(std::vector<PhysicalRect> &out, const char *&failed_call)
{
    out.clear();
    if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&out))) {
        failed_call = "EnumDisplayMonitors";
        return last_error_or(ERROR_INVALID_FUNCTION);
    }
    return ERROR_SUCCESS;
}

} // namespace

DesktopGrabber::~DesktopGrabber()
{
    _release();
}

void DesktopGrabber::_release()
{
    // A bitmap must not be deleted while it is selected into a DC, so the original one goes back
    // first. The fields are nulled afterwards, which makes a second release harmless.
    if (_memory_dc && _previous)
        SelectObject(_memory_dc, _previous);
    if (_bitmap)
        DeleteObject(_bitmap);
    if (_memory_dc)
        DeleteDC(_memory_dc);
    _memory_dc = nullptr;
    _bitmap = nullptr;
    _previous = nullptr;
    _bits = nullptr;
    _width = _height = 0;
}

DWORD DesktopGrabber::_ensure_bitmap(HDC screen, long width, long height, const char *&failed_call)
{
    // A change in desktop size drops the old bitmap, and pointers from earlier grabs then dangle.
    if (_bitmap && _width == width && _height == height)
        return ERROR_SUCCESS;
    _release();
    _memory_dc = CreateCompatibleDC(screen);
    if (!_memory_dc) {
        failed_call = "CreateCompatibleDC";
        return last_error_or(ERROR_NOT_ENOUGH_MEMORY);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows, as QImage lays them out
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    _bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &_bits, nullptr, 0);
    if (!_bitmap || !_bits) {
        failed_call = "CreateDIBSection";
        // The error is read before the release, whose GDI calls could replace it.
        const DWORD error = last_error_or(ERROR_NOT_ENOUGH_MEMORY);
        _release();
        return error;
    }
    _previous = SelectObject(_memory_dc, _bitmap);
    _width = width;
    _height = height;
    return ERROR_SUCCESS;
}

DWORD DesktopGrabber::grab(DesktopImage &out, const char *&failed_call)
{
    PerMonitorDpiScope dpi;
    DWORD error = enumerate_monitors_unscoped(out.monitors, failed_call);
    if (error != ERROR_SUCCESS)
        return error;
    // Left and top are negative when a monitor lies left of or above the primary one, for example
    // -1920; the blit maps that corner to 0, 0 in the bitmap.
    const long left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const long top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const long width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const long height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) {
        failed_call = "GetSystemMetrics";
        return ERROR_INVALID_DATA;
    }
    HDC screen = GetDC(nullptr);
    if (!screen) {
        failed_call = "GetDC";
        return last_error_or(ERROR_DC_NOT_FOUND);
    }
    error = _ensure_bitmap(screen, width, height, failed_call);
    if (error == ERROR_SUCCESS) {
        // CAPTUREBLT: layered windows (translucent ones, such as other
        // programs' overlays) are part of what the user sees.
        if (!BitBlt(_memory_dc, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT)) {
            failed_call = "BitBlt";
            error = last_error_or(ERROR_INVALID_FUNCTION);
        }
        // GDI may batch its drawing; the flush completes it before the bits are read directly.
        GdiFlush();
    }
    ReleaseDC(nullptr, screen);
    if (error != ERROR_SUCCESS)
        return error;
    // Reached only on success: after a failure the bounds and bits are as the caller passed them,
    // though the monitor list may already be new.
    out.bounds = {left, top, width, height};
    out.bits = static_cast<const unsigned char *>(_bits);
    // Rows of 32-bit pixels need no padding: 1920 pixels take 7680 bytes.
    out.bytes_per_line = width * 4;
    return ERROR_SUCCESS;
}

DWORD enumerate_monitors(std::vector<PhysicalRect> &out, const char *&failed_call)
{
    PerMonitorDpiScope dpi;
    return enumerate_monitors_unscoped(out, failed_call);
}

} // namespace winapi

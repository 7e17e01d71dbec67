/*
 * Carries out the WindowShape operations on Windows by passing native handles to the winapi
 * helpers and turning a returned error code into an OverlayError. A helper's answer comes back
 * through an out parameter and is used only after the code has been checked. The single shared
 * instance holds no state.
 */
#include "platform/window_shape.h"

#include "utils/exceptions.h"

// Last: <windows.h> defines macros such as ERROR that clash with our names.
#include "platform/window_shape_winapi.h"

namespace platform {
namespace {

HWND as_hwnd(WId window)
{
    // Qt's WId is an integer while HWND is a pointer, so static_cast would not compile.
    return reinterpret_cast<HWND>(window);
}

std::string error_text(DWORD code)
{
    return winapi::to_utf8(winapi::system_error_text(code));
}

class WindowsWindowShape final : public WindowShape {
public:
    void set_click_through(WId window, bool enabled) const override
    {
        LONG style = 0;
        const DWORD error = winapi::set_click_through(as_hwnd(window), enabled, &style);
        if (error != ERROR_SUCCESS)
            throw OverlayError("Could not toggle click-through: " + error_text(error));
    }

    bool is_window_above(WId upper, WId lower) const override
    {
        bool above = false;
        const DWORD error = winapi::is_window_above(as_hwnd(upper), as_hwnd(lower), &above);
        if (error != ERROR_SUCCESS)
            throw OverlayError("Could not check window Z-order: " + error_text(error));
        return above;
    }
};

}  // namespace

const WindowShape &window_shape_windows()
{
    static const WindowsWindowShape instance;
    return instance;
}

}  // namespace platform

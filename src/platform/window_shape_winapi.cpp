/*
 * Switches click-through by rewriting a window's extended style, and finds out whether one window
 * lies above another by stepping down the z-order.
 */
#include "platform/window_shape_winapi.h"

namespace winapi {

DWORD set_click_through(HWND hwnd, bool enabled, LONG *new_style)
{
    SetLastError(ERROR_SUCCESS);
    const LONG style = GetWindowLongW(hwnd, GWL_EXSTYLE);
    // A style of 0 is valid, so it means failure only when the last error, cleared beforehand, has
    // been set.
    if (style == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_SUCCESS)
            return error;
    }
    LONG updated = style | WS_EX_LAYERED;
    if (enabled)
        updated |= WS_EX_TRANSPARENT;
    else
        updated &= ~static_cast<LONG>(WS_EX_TRANSPARENT);
    // SetWindowLongW answers the previous value, which may legitimately be 0.
    SetLastError(ERROR_SUCCESS);
    if (SetWindowLongW(hwnd, GWL_EXSTYLE, updated) == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_SUCCESS)
            return error;
    }
    if (new_style)
        *new_style = updated;
    return ERROR_SUCCESS;
}

DWORD is_window_above(HWND upper, HWND lower, bool *above)
{
    *above = false;
    HWND current = upper;
    // Windows can be restacked between two steps, so the limit keeps the walk finite.
    for (int step = 0; step < MAX_ZORDER_WALK; ++step) {
        SetLastError(ERROR_SUCCESS);
        current = GetWindow(current, GW_HWNDNEXT);
        if (!current)
            return GetLastError();  // ERROR_SUCCESS at the bottom of the z-order
        if (current == lower) {
            *above = true;
            return ERROR_SUCCESS;
        }
    }
    // Running out of steps is not an error; the answer stays false.
    return ERROR_SUCCESS;
}

}  // namespace winapi

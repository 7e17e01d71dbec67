#pragma once
// The Win32 core of window shape and stacking, free of Qt so that the test
// suite builds it with mingw-w64 and runs it under Wine. Each call returns
// ERROR_SUCCESS or the Win32 error code of the step that failed.
#include "platform/winapi_error.h"

namespace winapi {

inline constexpr int MAX_ZORDER_WALK = 2000;

// Switches WS_EX_TRANSPARENT on the extended style; WS_EX_LAYERED is set in
// both states and every other bit is kept. `new_style` receives the result.
DWORD set_click_through(HWND hwnd, bool enabled, LONG *new_style);

// Walks down from `upper` with GW_HWNDNEXT for at most MAX_ZORDER_WALK
// steps; `above` is whether `lower` was met.
DWORD is_window_above(HWND upper, HWND lower, bool *above);

}  // namespace winapi

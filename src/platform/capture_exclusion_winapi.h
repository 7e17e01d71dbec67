#pragma once
// The Win32 side of capture exclusion, free of Qt.
#include "platform/winapi.h"

namespace winapi {

// Whether this Windows leaves windows with WDA_EXCLUDEFROMCAPTURE out of
// captures (Windows 10 2004, build 19041, and later). Earlier builds treat
// the flag as WDA_MONITOR and would black the window out of every capture,
// so there nothing is set.
bool supports_capture_exclusion();

// Sets WDA_EXCLUDEFROMCAPTURE on `window` where supported; `excluded` tells
// whether the window is now left out. ERROR_SUCCESS when not supported.
DWORD exclude_from_capture(HWND window, bool &excluded);

} // namespace winapi

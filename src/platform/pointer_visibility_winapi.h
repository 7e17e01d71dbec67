#pragma once
// The Win32 core of hiding the pointer, free of Qt. Each call returns
// ERROR_SUCCESS or the Win32 error code of the step that failed.
#include "platform/winapi_error.h"

namespace winapi {

// A cursor that leaves every pixel as it is; the caller destroys it.
// Null on failure (GetLastError tells why).
HCURSOR make_blank_cursor();

// Swaps every standard system cursor (arrow, I-beam, hand, the sizing
// cursors, ...) for a blank one.
DWORD hide_system_pointer();
// Loads the user's cursor scheme back (SPI_SETCURSORS): undoes
// hide_system_pointer, also one an earlier process left behind.
DWORD show_system_pointer();

}  // namespace winapi

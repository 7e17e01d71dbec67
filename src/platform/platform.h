#pragma once
// The platform layer: every facility that the desktop provides, and the only
// code that makes system calls. The rest of the program calls the facades
// (system/win32_utils.h, overlay/live_grab.h, ...) and never sees xcb, Xlib
// or <windows.h>.
//
// How a facility is built (window_shape is the model to copy):
//
//   <facility>.h            platform-neutral: an interface class of what the
//                           program asks, the backend getters, and the inline
//                           getter that picks the running backend. Qt types at
//                           most; no system headers.
//   <facility>_null.cpp     always built: reports the facility as unavailable
//                           (an OverlayError saying so, or nothing). Used under
//                           QT_QPA_PLATFORM=offscreen and on other systems.
//   <facility>_x11.cpp      built with LUMIDRAW_WITH_X11; shares the xcb
//                           helpers of x11_connection.h and x11_window_tree.h.
//   <facility>_windows.cpp  built on Windows: a thin Qt adapter (QString to
//                           std::wstring, codes to OverlayError, logging) over
//   <facility>_winapi.h/.cpp  the Qt-free core: plain Win32 and the standard
//                           library, returning Win32 error codes. The test
//                           suite builds the core with mingw-w64 and runs it
//                           under Wine (tests/platform, lumidraw_add_wine_test).
//
// A facility is listed once, with its backends, in platform/CMakeLists.txt
// (lumidraw_platform_facility). Which backends exist is fixed by the build
// (config.h: LUMIDRAW_WITH_X11, LUMIDRAW_WITH_WINDOWS, always #if, never
// #ifdef); which one runs is decided here, by current_backend(), and nowhere
// else. A facility that needs no window system (the shell, stack traces)
// uses the build's own backend whatever Qt runs on.
//
// Facilities: window_shape (click-through, stacking order), shell (autostart,
// open a folder, select a file), grab_beneath (the desktop beneath our
// windows, for the magnifier), global_input (desktop-wide keys and clicks),
// stack_trace, instance_lock (the single-instance lock; a lock file off
// Windows, in instance_lock_posix.cpp), pointer_visibility (the laser hides
// the desktop's pointer). Next, in the same form: desktop grab, capture
// exclusion, child process and the ffmpeg locator.
#include "config.h"

#include <string>

namespace platform {

enum class Backend { null, x11, windows };

// The backend this build was made for: x11 with LUMIDRAW_WITH_X11, windows
// on Windows, else null.
Backend built_backend();

// The backend of the window system the program runs on: the built one when
// Qt's platform is that window system ("xcb" for X11, "windows"), else null
// (offscreen, Wayland, no application yet).
Backend current_backend();

// Why a window-system facility cannot be used, for the end of an error
// message: "the X11 window system is not available (Qt platform 'offscreen')".
std::string unavailable_text();

}  // namespace platform

#pragma once
// Qt-free core of the console-less child process: plain Win32, so the suite
// can build it with mingw-w64 and run it under Wine.
#include "platform/winapi.h"

namespace winapi {

// Start-up information that shows no console window for the child.
void hide_child_console(STARTUPINFOW &startup);

}  // namespace winapi

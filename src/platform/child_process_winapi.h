#pragma once
// Qt-free core of the console-less child process, so it can be built and run
// on its own under Wine.
#include <windows.h>

namespace winapi {

// The start-up information of a child that shows no console window.
inline void hide_child_console(STARTUPINFOW &startup)
{
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
}

}  // namespace winapi

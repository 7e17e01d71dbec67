// Built with a Windows cross compiler to prove that the Win32 cores compile
// and link on their own.
#include "platform/shell_winapi.h"
#include "platform/window_shape_winapi.h"

#include <cstdio>

int wmain()
{
    const HWND self = GetConsoleWindow();
    LONG style = 0;
    bool above = false;
    DWORD errors[] = {
        winapi::set_click_through(self, true, &style),
        winapi::is_window_above(self, GetDesktopWindow(), &above),
        winapi::set_autostart(L"LumidrawBuildCheck", false),
        winapi::shell_open(L"C:\\"),
        winapi::start_explorer_select(L"C:\\Windows\\win.ini"),
    };
    for (const DWORD error : errors)
        std::fwprintf(stdout, L"%lu %ls\n", static_cast<unsigned long>(error), winapi::system_error_text(error).c_str());
    return 0;
}

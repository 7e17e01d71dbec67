/*
 * Asks for a hidden window, adding to the flags already set; wShowWindow is ignored without
 * STARTF_USESHOWWINDOW.
 */
#include "platform/child_process_winapi.h"

namespace winapi {

void hide_child_console(STARTUPINFOW &startup)
{
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
}

}  // namespace winapi

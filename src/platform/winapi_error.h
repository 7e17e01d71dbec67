#pragma once
// Win32 error codes as text, shared by the Qt-free Windows cores
// (*_winapi.cpp) and their Qt adapters (*_windows.cpp). Qt-free.
#include "platform/winapi.h"

#include <string>

namespace winapi {

// The system's text for `code`, without the trailing line break and full
// stop; "Windows error <code>" when the system has none.
std::wstring system_error_text(DWORD code);

// `text` in UTF-8, for the messages of OverlayError.
std::string to_utf8(const std::wstring &text);

}  // namespace winapi

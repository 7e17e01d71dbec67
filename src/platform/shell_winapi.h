#pragma once
// The Win32 core of the shell facility, free of Qt so that the test suite
// builds it with mingw-w64 and runs it under Wine. Each call returns
// ERROR_SUCCESS or the Win32 error code of the step that failed.
#include "platform/winapi_error.h"

#include <string>

namespace winapi {

inline constexpr const wchar_t *RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The running program's full path, however long.
DWORD executable_path(std::wstring *path);

// Writes (enabled) or deletes the Run value `value_name` under
// HKEY_CURRENT_USER. The value's data is the quoted executable path; a
// missing value counts as deleted. The Run key itself is never created.
DWORD set_autostart(const wchar_t *value_name, bool enabled);

// Hands `path` to the shell's default action (ShellExecuteW). Its SE_ERR_
// codes without a Win32 twin are mapped to the nearest one.
DWORD shell_open(const std::wstring &path);

// `argument` as the C runtime and CommandLineToArgvW read it back: quoted
// when it is empty, holds white space or a quote (or `always`), with the
// backslashes before a quote, and before the closing quote, doubled.
std::wstring quote_argument(const std::wstring &argument, bool always = false);

// The command line that starts `program` (a full path) with the single
// argument "/select," followed by `native_path`; the path is quoted so that
// spaces stay in it.
std::wstring explorer_select_command_line(const std::wstring &program, const std::wstring &native_path);

// Starts `program` with `command_line` (its first word the program itself)
// and does not wait for it.
DWORD start_detached(const std::wstring &program, std::wstring command_line);

// Starts "explorer.exe /select,<path>" from the Windows folder (not through
// the search path, which begins at the program's own folder). `native_path`
// uses backslashes.
DWORD start_explorer_select(const std::wstring &native_path);

}  // namespace winapi

#pragma once
// The Win32 side of the window helpers, free of Qt so that it can be compiled
// and checked with any Windows toolchain on its own. Each call returns
// ERROR_SUCCESS or the Win32 error code of the step that failed; the Qt-facing
// wrappers turn codes into OverlayError messages with system_error_text.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace winapi {

inline constexpr int MAX_ZORDER_WALK = 2000;
inline constexpr const wchar_t *RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The system's text for `code`, without the trailing line break.
inline std::wstring system_error_text(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer)
        text.assign(buffer, length);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty())
        text = L"Windows error " + std::to_wstring(code);
    return text;
}

// Switches WS_EX_TRANSPARENT on the extended style; WS_EX_LAYERED is set in
// both states and every other bit is kept. `new_style` receives the result.
inline DWORD set_click_through(HWND hwnd, bool enabled, LONG *new_style)
{
    SetLastError(ERROR_SUCCESS);
    const LONG style = GetWindowLongW(hwnd, GWL_EXSTYLE);
    if (style == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_SUCCESS)
            return error;
    }
    LONG updated = style | WS_EX_LAYERED;
    if (enabled)
        updated |= WS_EX_TRANSPARENT;
    else
        updated &= ~static_cast<LONG>(WS_EX_TRANSPARENT);
    // SetWindowLongW answers the previous value, which may legitimately be 0.
    SetLastError(ERROR_SUCCESS);
    if (SetWindowLongW(hwnd, GWL_EXSTYLE, updated) == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_SUCCESS)
            return error;
    }
    if (new_style)
        *new_style = updated;
    return ERROR_SUCCESS;
}

// Walks down from `upper` with GW_HWNDNEXT for at most MAX_ZORDER_WALK steps.
inline DWORD is_window_above(HWND upper, HWND lower, bool *above)
{
    *above = false;
    HWND current = upper;
    for (int step = 0; step < MAX_ZORDER_WALK; ++step) {
        SetLastError(ERROR_SUCCESS);
        current = GetWindow(current, GW_HWNDNEXT);
        if (!current) {
            const DWORD error = GetLastError();
            return error;  // ERROR_SUCCESS at the bottom of the z-order
        }
        if (current == lower) {
            *above = true;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_SUCCESS;
}

// The running program's full path, however long.
inline DWORD executable_path(std::wstring *path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return GetLastError();
        if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(length);
            *path = buffer;
            return ERROR_SUCCESS;
        }
        if (buffer.size() >= 32768)
            return ERROR_INSUFFICIENT_BUFFER;
        buffer.resize(buffer.size() * 2);
    }
}

// Writes (enabled) or deletes the Run value `value_name` under HKEY_CURRENT_USER.
// The value's data is the quoted executable path; a missing value counts as
// deleted. The Run key itself is never created.
inline DWORD set_autostart(const wchar_t *value_name, bool enabled)
{
    std::wstring command;
    if (enabled) {
        std::wstring path;
        if (const DWORD error = executable_path(&path); error != ERROR_SUCCESS)
            return error;
        command = L"\"" + path + L"\"";
    }
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    if (enabled) {
        const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()), bytes);
    } else {
        status = RegDeleteValueW(key, value_name);
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return static_cast<DWORD>(status);
}

// ShellExecuteW answers a pseudo-handle above 32 on success, else an error
// code; the SE_ERR_ codes without a Win32 twin are mapped to the nearest one.
inline DWORD shell_open(const std::wstring &path)
{
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32)
        return ERROR_SUCCESS;
    switch (result) {
    case 0:
        return ERROR_OUTOFMEMORY;
    case SE_ERR_SHARE:
        return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
        return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
        return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
        return ERROR_DLL_NOT_FOUND;
    default:
        return static_cast<DWORD>(result);
    }
}

// Starts "explorer.exe /select,<path>" from the Windows folder (not through
// the search path, which begins at the program's own folder) and does not
// wait for it. `native_path` uses backslashes.
inline DWORD start_explorer_select(const std::wstring &native_path)
{
    std::wstring windows_dir(MAX_PATH, L'\0');
    UINT length = GetWindowsDirectoryW(windows_dir.data(), static_cast<UINT>(windows_dir.size()));
    if (length > windows_dir.size()) {
        windows_dir.resize(length);
        length = GetWindowsDirectoryW(windows_dir.data(), static_cast<UINT>(windows_dir.size()));
    }
    if (length == 0 || length >= windows_dir.size())
        return length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    windows_dir.resize(length);
    const std::wstring program = windows_dir + L"\\explorer.exe";
    // One argument, "/select," then the path; quoted so that spaces stay in it.
    std::wstring command_line = L"\"" + program + L"\" /select,\"" + native_path + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ERROR_SUCCESS;
}

}  // namespace winapi

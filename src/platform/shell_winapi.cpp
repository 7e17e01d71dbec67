/*
 * Does the Win32 work of the shell: the Run value for autostart, opening a path with its default
 * action, and starting Explorer with a file selected. The autostart value is built from
 * executable_path, and the Explorer call passes through quote_argument,
 * explorer_select_command_line and start_detached in turn. The functions share no state.
 */
#include "platform/shell_winapi.h"

#include <shellapi.h>

namespace winapi {

DWORD executable_path(std::wstring *path)
{
    // The buffer doubles from 260 characters until the path fits; 260, 520 and so on reach 33280,
    // where the loop gives up.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // Cleared first, so that an old error code is not mistaken for a truncated path in the
        // test below.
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

DWORD set_autostart(const wchar_t *value_name, bool enabled)
{
    std::wstring command;
    // The path is fetched before the key is opened, so a failure here leaves no handle to close.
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
        // The registry counts bytes and wants the terminating null included: 10 characters take
        // (10 + 1) * 2 = 22 bytes.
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

DWORD shell_open(const std::wstring &path)
{
    // ShellExecuteW answers a pseudo-handle above 32 on success, else a code.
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
    // The remaining codes, such as 2 for a missing file, have the same numbers as their Win32
    // errors.
    default:
        return static_cast<DWORD>(result);
    }
}

std::wstring quote_argument(const std::wstring &argument, bool always)
{
    if (!always && !argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    // A run of backslashes is held back until the next character shows whether it needs escaping.
    // For a\"b the run is 1, so 2 * 1 + 1 = 3 backslashes precede the quote.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring explorer_select_command_line(const std::wstring &program, const std::wstring &native_path)
{
    return quote_argument(program, true) + L" /select," + quote_argument(native_path, true);
}

// The command line is taken by value because CreateProcessW may write into the buffer it is given.
DWORD start_detached(const std::wstring &program, std::wstring command_line)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return GetLastError();
    // Closing the handles only drops our references; the new process keeps running.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ERROR_SUCCESS;
}

DWORD start_explorer_select(const std::wstring &native_path)
{
    std::wstring windows_dir(MAX_PATH, L'\0');
    UINT length = GetWindowsDirectoryW(windows_dir.data(), static_cast<UINT>(windows_dir.size()));
    // When the buffer is too small the result is the size needed, including the null; on success
    // it is the length without it. Hence the retry here and the >= below.
    if (length > windows_dir.size()) {
        windows_dir.resize(length);
        length = GetWindowsDirectoryW(windows_dir.data(), static_cast<UINT>(windows_dir.size()));
    }
    if (length == 0 || length >= windows_dir.size())
        return length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    windows_dir.resize(length);
    const std::wstring program = windows_dir + L"\\explorer.exe";
    return start_detached(program, explorer_select_command_line(program, native_path));
}

}  // namespace winapi

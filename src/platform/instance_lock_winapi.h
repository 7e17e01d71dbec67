#pragma once
// The Win32 side of the single-instance lock, free of Qt so that it builds
// and runs with any Windows toolchain on its own. A named mutex is the lock:
// creating it is atomic, so of several copies started in the same instant
// exactly one sees it new, and the system closes it with its last owner,
// however that owner ended.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace winapi {

inline constexpr DWORD _ERROR_ALREADY_EXISTS = 183;
// Any process may take the foreground (ASFW_ANY).
inline constexpr DWORD _ASFW_ANY = static_cast<DWORD>(-1);
// The installer tests for this name to ask the user to quit before an
// upgrade; the lock mutex cannot serve, its name holds the login name.
inline constexpr const wchar_t *RUNNING_MARKER_MUTEX = L"LumidrawAppRunning";

enum class MutexAcquire { ACQUIRED, HELD_ELSEWHERE, UNAVAILABLE };

struct InstanceMutexes {
    std::wstring lock_name; // Local\<key>-instance
    HANDLE lock = nullptr;
    HANDLE marker = nullptr;
};

inline std::wstring instance_mutex_name(const std::wstring &key)
{
    return L"Local\\" + key + L"-instance";
}

// One attempt. UNAVAILABLE leaves `error` at the system's code and holds
// nothing; ACQUIRED holds the lock and, when it could be made, the marker.
inline MutexAcquire acquire_instance_mutexes(InstanceMutexes &mutexes, DWORD *error)
{
    *error = ERROR_SUCCESS;
    if (mutexes.lock)
        return MutexAcquire::ACQUIRED;
    HANDLE handle = CreateMutexW(nullptr, FALSE, mutexes.lock_name.c_str());
    const DWORD last_error = GetLastError();
    if (!handle) {
        *error = last_error;
        return MutexAcquire::UNAVAILABLE;
    }
    if (last_error == _ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return MutexAcquire::HELD_ELSEWHERE;
    }
    mutexes.lock = handle;
    mutexes.marker = CreateMutexW(nullptr, FALSE, RUNNING_MARKER_MUTEX);
    return MutexAcquire::ACQUIRED;
}

// Closes what is held; a second call does nothing.
inline void release_instance_mutexes(InstanceMutexes &mutexes)
{
    for (HANDLE *handle : {&mutexes.marker, &mutexes.lock}) {
        if (*handle) {
            CloseHandle(*handle);
            *handle = nullptr;
        }
    }
}

// Whether a mutex of this name exists now (held by some process).
inline bool mutex_exists(const wchar_t *name)
{
    HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!handle)
        return false;
    CloseHandle(handle);
    return true;
}

inline bool allow_any_process_to_take_focus()
{
    return AllowSetForegroundWindow(_ASFW_ANY) != FALSE;
}

} // namespace winapi

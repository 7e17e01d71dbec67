/*
 * Uses the existence of a named mutex as the lock, never waiting on it or taking ownership; a
 * second mutex marks the program as running.
 */
#include "platform/instance_lock_winapi.h"

namespace winapi {

std::wstring instance_mutex_name(const std::wstring &key)
{
    return L"Local\\" + key + L"-instance";
}

MutexAcquire acquire_instance_mutexes(InstanceMutexes &mutexes, DWORD *error)
{
    *error = ERROR_SUCCESS;
    // A repeated call would otherwise find our own mutex and report it as held elsewhere.
    if (mutexes.lock)
        return MutexAcquire::ACQUIRED;
    HANDLE handle = CreateMutexW(nullptr, FALSE, mutexes.lock_name.c_str());
    // Read at once, before another call can overwrite it: CreateMutexW returns a valid handle for
    // an existing mutex too.
    const DWORD last_error = GetLastError();
    if (!handle) {
        *error = last_error;
        return MutexAcquire::UNAVAILABLE;
    }
    if (last_error == _ERROR_ALREADY_EXISTS) {
        // Keeping this handle would keep the name alive after the real holder quits.
        CloseHandle(handle);
        return MutexAcquire::HELD_ELSEWHERE;
    }
    mutexes.lock = handle;
    // Without the marker the installer cannot warn; the guard still works.
    mutexes.marker = CreateMutexW(nullptr, FALSE, RUNNING_MARKER_MUTEX);
    return MutexAcquire::ACQUIRED;
}

void release_instance_mutexes(InstanceMutexes &mutexes)
{
    for (HANDLE *handle : {&mutexes.marker, &mutexes.lock}) {
        if (*handle) {
            CloseHandle(*handle);
            *handle = nullptr;
        }
    }
}

bool mutex_exists(const wchar_t *name)
{
    HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!handle)
        return false;
    CloseHandle(handle);
    return true;
}

bool allow_any_process_to_take_focus()
{
    return AllowSetForegroundWindow(_ASFW_ANY) != FALSE;
}

} // namespace winapi

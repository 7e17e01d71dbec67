#pragma once
// The Win32 core of the single-instance lock, free of Qt so that the test
// suite builds it with mingw-w64 and runs it under Wine. A named mutex is the
// lock: creating it is atomic, so of several copies started in the same
// instant exactly one sees it new, and the system closes it with its last
// owner, however that owner ended.
#include "platform/winapi.h"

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

// "Local\<key>-instance": the session's own namespace of kernel objects.
std::wstring instance_mutex_name(const std::wstring &key);

// One attempt. UNAVAILABLE sets `error` to the system's code and holds
// nothing; ACQUIRED holds the lock and, when it could be made, the marker.
MutexAcquire acquire_instance_mutexes(InstanceMutexes &mutexes, DWORD *error);

// Closes what is held; a second call does nothing.
void release_instance_mutexes(InstanceMutexes &mutexes);

// Whether a mutex of this name exists now (held by some process).
bool mutex_exists(const wchar_t *name);

bool allow_any_process_to_take_focus();

} // namespace winapi

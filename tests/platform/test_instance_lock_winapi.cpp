// The Win32 single-instance lock on its own, built with a Windows cross
// compiler; run under Wine where it is installed. Exit code 0 when every
// check held, else the number of the first failed check.
#include "platform/instance_lock_winapi.h"

#include <cstdio>

namespace {

int failed(int number, const char *what)
{
    std::fwprintf(stderr, L"check %d failed: %hs\n", number, what);
    return number;
}

} // namespace

int wmain()
{
    using winapi::MutexAcquire;
    const std::wstring name = winapi::instance_mutex_name(L"LumidrawCheck-someone");
    if (name != L"Local\\LumidrawCheck-someone-instance")
        return failed(1, "lock mutex name");

    winapi::InstanceMutexes first{name};
    winapi::InstanceMutexes second{name};
    DWORD error = 0;
    if (winapi::acquire_instance_mutexes(first, &error) != MutexAcquire::ACQUIRED || !first.lock)
        return failed(2, "the first copy owns the lock");
    if (!first.marker || !winapi::mutex_exists(winapi::RUNNING_MARKER_MUTEX))
        return failed(3, "the running marker exists while the primary runs");
    if (winapi::acquire_instance_mutexes(second, &error) != MutexAcquire::HELD_ELSEWHERE || second.lock
        || second.marker)
        return failed(4, "a second copy is refused and holds nothing");

    winapi::release_instance_mutexes(first);
    winapi::release_instance_mutexes(first); // twice is harmless
    if (first.lock || first.marker || winapi::mutex_exists(winapi::RUNNING_MARKER_MUTEX))
        return failed(5, "release closes both mutexes");
    if (winapi::acquire_instance_mutexes(second, &error) != MutexAcquire::ACQUIRED)
        return failed(6, "after the release the next copy becomes primary");
    winapi::release_instance_mutexes(second);

    // A backslash after the namespace is not a valid kernel object name.
    winapi::InstanceMutexes broken{L"Local\\bad\\name"};
    if (winapi::acquire_instance_mutexes(broken, &error) != MutexAcquire::UNAVAILABLE || error == 0 || broken.lock)
        return failed(7, "an unusable name reports its error and holds nothing");

    winapi::allow_any_process_to_take_focus();
    std::fwprintf(stdout, L"instance lock checks passed\n");
    return 0;
}

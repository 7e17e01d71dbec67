// The Win32 core of the single-instance lock under Wine: the lock mutex and
// the running marker, a refused second copy, release, and a name the system
// will not take.
#include "platform/instance_lock_winapi.h"

#include "wine_test.h"

using winapi::MutexAcquire;

namespace {

const std::wstring NAME = winapi::instance_mutex_name(L"LumidrawWineTest-someone");

} // namespace

WINE_TEST(lock_mutex_lives_in_the_session_namespace)
{
    CHECK_EQ(NAME, std::wstring(L"Local\\LumidrawWineTest-someone-instance"));
}

WINE_TEST(first_copy_owns_the_lock_and_the_marker_until_it_releases)
{
    winapi::InstanceMutexes first{NAME};
    winapi::InstanceMutexes second{NAME};
    DWORD error = 0;
    REQUIRE(winapi::acquire_instance_mutexes(first, &error) == MutexAcquire::ACQUIRED);
    CHECK(first.lock != nullptr);
    CHECK(first.marker != nullptr);
    CHECK(winapi::mutex_exists(winapi::RUNNING_MARKER_MUTEX));

    CHECK(winapi::acquire_instance_mutexes(second, &error) == MutexAcquire::HELD_ELSEWHERE);
    CHECK(second.lock == nullptr);
    CHECK(second.marker == nullptr);

    winapi::release_instance_mutexes(first);
    winapi::release_instance_mutexes(first); // twice is harmless
    CHECK(first.lock == nullptr);
    CHECK(!winapi::mutex_exists(winapi::RUNNING_MARKER_MUTEX));
    CHECK(winapi::acquire_instance_mutexes(second, &error) == MutexAcquire::ACQUIRED);
    winapi::release_instance_mutexes(second);
}

WINE_TEST(unusable_name_reports_its_error_and_holds_nothing)
{
    // A backslash after the namespace is no valid kernel object name.
    winapi::InstanceMutexes broken{L"Local\\bad\\name"};
    DWORD error = 0;
    CHECK(winapi::acquire_instance_mutexes(broken, &error) == MutexAcquire::UNAVAILABLE);
    CHECK(error != 0);
    CHECK(broken.lock == nullptr);
    CHECK(broken.marker == nullptr);
}

WINE_TEST_MAIN()

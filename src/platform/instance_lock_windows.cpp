/*
 * Adapts the Win32 mutex core to the Qt interface, turning its three outcomes into a yes or no for
 * the launch. The server name is built from the same key as the mutex, so copies sharing a key
 * share both.
 */
#include "platform/instance_lock.h"

#include "utils/paths.h"

#include <QLoggingCategory>

// Last: <windows.h> defines macros such as ERROR that clash with our names.
#include "platform/instance_lock_winapi.h"

Q_LOGGING_CATEGORY(lc_instance_lock, "app.platform.instance_lock")

namespace {

class _WindowsMutexLock final : public InstanceLock {
public:
    explicit _WindowsMutexLock(const QString &key) { _mutexes.lock_name = winapi::instance_mutex_name(key.toStdWString()); }
    // Safe after an explicit release, because released handles are set to null and skipped.
    ~_WindowsMutexLock() override { release(); }

    bool try_acquire() override
    {
        DWORD error = ERROR_SUCCESS;
        switch (winapi::acquire_instance_mutexes(_mutexes, &error)) {
        case winapi::MutexAcquire::ACQUIRED: return true;
        case winapi::MutexAcquire::HELD_ELSEWHERE: return false;
        case winapi::MutexAcquire::UNAVAILABLE:
            // Counts as acquired: a system that cannot make the mutex would otherwise refuse each
            // launch.
            qCWarning(lc_instance_lock, "Single-instance mutex unavailable (error %lu); not enforcing.",
                      static_cast<unsigned long>(error));
            return true;
        }
        return true;
    }

    void release() override { winapi::release_instance_mutexes(_mutexes); }

private:
    winapi::InstanceMutexes _mutexes;
};

} // namespace

QString instance_runtime_dir()
{
    return get_app_data_dir();
}

std::unique_ptr<InstanceLock> make_instance_lock(const QString &key)
{
    return std::make_unique<_WindowsMutexLock>(key);
}

QString instance_server_name(const QString &key)
{
    // A bare name without a folder, as it names a pipe and not a file.
    return key + QStringLiteral("-activate");
}

QString current_login_name()
{
    return qEnvironmentVariable("USERNAME");
}

void allow_other_process_to_take_focus()
{
    winapi::allow_any_process_to_take_focus();
}

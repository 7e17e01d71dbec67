#include "platform/instance_lock.h"

#include "utils/paths.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QLoggingCategory>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

Q_LOGGING_CATEGORY(lc_instance_lock, "app.platform.instance_lock")

namespace {

class _LockFileLock final : public InstanceLock {
public:
    explicit _LockFileLock(const QString &path) : _file(path)
    {
        // Only a dead owner makes the lock stale, never the age of the file:
        // the primary may run for weeks.
        _file.setStaleLockTime(0);
    }

    bool try_acquire() override
    {
        if (_file.tryLock(0))
            return true;
        if (_file.error() == QLockFile::LockFailedError)
            return false;
        // The file cannot be made at all: nobody else holds it, so refusing
        // to start would keep the program from ever running.
        qCWarning(lc_instance_lock, "Single-instance lock file %s unavailable (error %d); not enforcing.",
                  qPrintable(_file.fileName()), static_cast<int>(_file.error()));
        return true;
    }

    void release() override
    {
        if (_file.isLocked())
            _file.unlock();
    }

private:
    QLockFile _file;
};

bool private_to_us(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

} // namespace

QString instance_runtime_dir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime)) && private_to_us(runtime))
        return QDir::cleanPath(QFile::decodeName(runtime));
    if (!runtime.isEmpty())
        qCDebug(lc_instance_lock, "XDG_RUNTIME_DIR %s is not a private folder of ours; using the data folder.",
                runtime.constData());
    try {
        return get_app_data_dir();
    } catch (const std::filesystem::filesystem_error &) {
        // The lock then cannot be made and the program runs unguarded.
        return QDir(QDir::homePath()).filePath(QStringLiteral(".lumidraw"));
    }
}

std::unique_ptr<InstanceLock> make_instance_lock(const QString &key)
{
    return std::make_unique<_LockFileLock>(QDir(instance_runtime_dir()).filePath(key + QStringLiteral(".lock")));
}

QString instance_server_name(const QString &key)
{
    return QDir(instance_runtime_dir()).filePath(key + QStringLiteral("-activate"));
}

QString current_login_name()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    // No passwd entry (a bare container uid): the environment is all there is.
    return qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
}

void allow_other_process_to_take_focus()
{
    // X11 and Wayland have no per-process foreground lock to lift.
}

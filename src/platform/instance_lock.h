#pragma once
// The operating system's half of the single-instance guard. The lock must be
// one the system itself clears when its owner dies (a named mutex on Windows,
// a lock file that recognises a dead owner's process id elsewhere), so that a
// crash or a forced kill never keeps the next launch from starting. Both the
// lock and the activation socket live where only this user can reach them.
#include <QString>

#include <memory>

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // One attempt, never waiting: true when this process now holds the lock
    // (or, when the system offers no lock at all, runs unguarded).
    virtual bool try_acquire() = 0;
    // Gives the lock up; a second call does nothing.
    virtual void release() = 0;
};

std::unique_ptr<InstanceLock> make_instance_lock(const QString &key);

// The name the activation server listens on for `key`: a socket path in the
// per-user folder, or on Windows the pipe name.
QString instance_server_name(const QString &key);

// The login name of the user running this process, or empty when unknown.
QString current_login_name();

// Lets whatever process the running copy is bring its window to the
// foreground; called by a second launch, which holds the foreground now.
void allow_other_process_to_take_focus();

// Off Windows, where the lock file and the socket go: XDG_RUNTIME_DIR when it
// is a folder owned by us that nobody else may enter (mode 0700), else the
// per-user data folder. Windows keeps its kernel objects per session and
// answers the data folder here.
QString instance_runtime_dir();

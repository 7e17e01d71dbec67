#pragma once
// The desktop shell: starting the program at login, and showing folders and
// files in the desktop's file manager. Needs no window system, so the build's
// own backend runs whatever Qt's platform is (the freedesktop services under
// X11, the Run key and Explorer on Windows). Failures raise OverlayError with
// the whole message the program shows.
#include "platform/platform.h"

#include <QString>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;

    // Starts the running executable at login (enabled), or no longer
    // (disabled; an entry that is already missing counts as removed).
    virtual void set_autostart(bool enabled) const = 0;

    // Opens `folder_path` with the desktop's file manager.
    virtual void open_folder(const QString &folder_path) const = 0;

    // Opens the folder of `file_path` in the file manager with the file
    // selected. May finish after returning (a file manager that must start
    // first); later failures are logged.
    virtual void select_file(const QString &file_path) const = 0;
};

const Shell &shell_null();
const Shell &shell_x11();
const Shell &shell_windows();

// The build's.
inline const Shell &shell()
{
#if LUMIDRAW_WITH_X11
    if (built_backend() == Backend::x11)
        return shell_x11();
#endif
#if LUMIDRAW_WITH_WINDOWS
    if (built_backend() == Backend::windows)
        return shell_windows();
#endif
    return shell_null();
}

}  // namespace platform

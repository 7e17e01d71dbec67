/*
 * Connects the program's shell operations to the Win32 core. Each method converts its Qt strings
 * to wide strings, calls one winapi function and turns a nonzero error code into an OverlayError
 * that carries the system's text. Successful opens and selections are logged.
 */
#include "platform/shell.h"

#include "config/constants.h"
#include "utils/exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

// Last: <windows.h> defines macros such as ERROR that clash with our names.
#include "platform/shell_winapi.h"

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lc_shell, "app.platform.shell")

std::string error_text(DWORD code)
{
    return winapi::to_utf8(winapi::system_error_text(code));
}

std::wstring native_path(const QString &path)
{
    // A relative path is resolved against the current directory and gets backslashes: pics/a.png
    // in C:/work becomes C:\work\pics\a.png.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// The Run key, ShellExecuteW and explorer.exe.
class WindowsShell final : public Shell {
public:
    void set_autostart(bool enabled) const override
    {
        // Held in a variable so that the pointer from c_str() stays valid during the call.
        const std::wstring value_name = QString::fromUtf8(APP_NAME).toStdWString();
        const DWORD error = winapi::set_autostart(value_name.c_str(), enabled);
        if (error != ERROR_SUCCESS)
            throw OverlayError("Could not update the autostart registry entry: " + error_text(error));
    }

    void open_folder(const QString &folder_path) const override
    {
        const DWORD error = winapi::shell_open(native_path(folder_path));
        if (error != ERROR_SUCCESS)
            throw OverlayError("Could not open " + folder_path.toStdString() + " in Explorer: " + error_text(error));
        qCInfo(lc_shell, "Opened %s in Explorer", qPrintable(folder_path));
    }

    void select_file(const QString &file_path) const override
    {
        // Success means only that explorer.exe was started; what it then does with the path is not
        // reported back.
        const DWORD error = winapi::start_explorer_select(native_path(file_path));
        if (error != ERROR_SUCCESS)
            throw OverlayError("Could not show " + file_path.toStdString() + " in Explorer: " + error_text(error));
        qCInfo(lc_shell, "Showed %s in Explorer", qPrintable(file_path));
    }
};

}  // namespace

const Shell &shell_windows()
{
    static const WindowsShell instance;
    return instance;
}

}  // namespace platform

/*
 * Adapts the winapi helpers to Qt types and exceptions. Window ids become HWNDs and paths become
 * absolute wide strings; a result other than ERROR_SUCCESS becomes an OverlayError carrying the
 * system's text. No state is kept between calls.
 */
#include "system/win32_utils.h"

#include "config/constants.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

// Last: <windows.h> defines macros such as ERROR that clash with our names.
#include "system/win32_utils_winapi.h"

Q_DECLARE_LOGGING_CATEGORY(lc_win32_utils)

namespace {

HWND as_hwnd(WId window)
{
    return reinterpret_cast<HWND>(window);
}

std::string error_text(DWORD code)
{
    return QString::fromStdWString(winapi::system_error_text(code)).toStdString();
}

QString hwnd_text(WId window)
{
    return QStringLiteral("0x%1").arg(static_cast<quintptr>(window), 0, 16);
}

std::wstring native_path(const QString &path)
{
    // A relative path is resolved against the working directory, then given the backslashes that
    // start_explorer_select requires. Example: in C:/work, "a/b.png" becomes C:\work\a\b.png.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

}  // namespace

void set_click_through(WId window, bool enabled)
{
    LONG style = 0;
    const DWORD error = winapi::set_click_through(as_hwnd(window), enabled, &style);
    if (error != ERROR_SUCCESS) {
        // Built as a named object because it is both logged and thrown.
        const OverlayError failure("Could not toggle click-through: " + error_text(error));
        log_exception(lc_win32_utils(), QStringLiteral("Failed to toggle click-through on hwnd=%1").arg(hwnd_text(window)),
                      failure);
        throw failure;
    }
    qCDebug(lc_win32_utils, "Click-through set to %s for hwnd=%s", enabled ? "true" : "false",
            qPrintable(hwnd_text(window)));
}

bool is_window_above(WId upper, WId lower)
{
    bool above = false;
    // The walk begins at the window below upper, so equal handles give false. Reaching the bottom
    // or the step limit also gives false without an error.
    const DWORD error = winapi::is_window_above(as_hwnd(upper), as_hwnd(lower), &above);
    if (error != ERROR_SUCCESS)
        throw OverlayError("Could not check window Z-order: " + error_text(error));
    return above;
}

void set_autostart(bool enabled)
{
    // Enabling and disabling must use the same value name, or disabling would not find the entry.
    // The local string keeps the pointer from c_str valid during the call.
    const std::wstring value_name = QString::fromUtf8(APP_NAME).toStdWString();
    const DWORD error = winapi::set_autostart(value_name.c_str(), enabled);
    if (error != ERROR_SUCCESS)
        throw OverlayError("Could not update the autostart registry entry: " + error_text(error));
    qCInfo(lc_win32_utils, "Autostart with Windows set to %s", enabled ? "true" : "false");
}

void open_in_explorer(const QString &folder_path)
{
    const DWORD error = winapi::shell_open(native_path(folder_path));
    if (error != ERROR_SUCCESS)
        throw OverlayError("Could not open " + folder_path.toStdString() + " in Explorer: " + error_text(error));
    qCInfo(lc_win32_utils, "Opened %s in Explorer", qPrintable(folder_path));
}

void select_in_explorer(const QString &file_path)
{
    // Success means only that Explorer was started; whether it found and selected the file is not
    // known here.
    const DWORD error = winapi::start_explorer_select(native_path(file_path));
    if (error != ERROR_SUCCESS)
        throw OverlayError("Could not show " + file_path.toStdString() + " in Explorer: " + error_text(error));
    qCInfo(lc_win32_utils, "Showed %s in Explorer", qPrintable(file_path));
}

/*
 * Turns the Win32 result into the yes or no of the CaptureExclusion interface. A real failure is
 * logged as a warning and an unsupported Windows only as a debug message; both return false, and
 * nothing is thrown.
 */
#include "platform/capture_exclusion.h"

#include <QLoggingCategory>
#include <QWidget>

#include "platform/capture_exclusion_winapi.h"
#include "platform/winapi_error.h"

namespace platform {
namespace {
Q_LOGGING_CATEGORY(lc_capture_exclusion, "app.platform.capture_exclusion")

class WindowsCaptureExclusion final : public CaptureExclusion {
public:
    bool exclude(QWidget *window) const override
    {
        if (!window)
            return false;
        // winId() creates the native window when there is none yet, so a handle exists before the
        // affinity is set.
        const HWND hwnd = reinterpret_cast<HWND>(window->winId());
        bool excluded = false;
        const DWORD error = winapi::exclude_from_capture(hwnd, excluded);
        if (error != ERROR_SUCCESS)
            qCWarning(lc_capture_exclusion, "Could not keep '%s' out of screen captures: %s",
                      qPrintable(window->windowTitle()),
                      qPrintable(QString::fromStdWString(winapi::system_error_text(error))));
        else if (!excluded)
            qCDebug(lc_capture_exclusion, "This Windows cannot leave windows out of captures; '%s' stays in them.",
                    qPrintable(window->windowTitle()));
        return excluded;
    }
};

} // namespace

const CaptureExclusion &capture_exclusion_windows()
{
    static const WindowsCaptureExclusion instance;
    return instance;
}

} // namespace platform

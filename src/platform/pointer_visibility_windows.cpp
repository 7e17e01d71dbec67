/*
 * Hides and shows the mouse pointer through the winapi helpers, behind one shared object.
 * set_hidden compares each request with the last state it applied and calls the system only on a
 * change, while recover asks for the pointer to be shown without consulting that state.
 */
#include "platform/pointer_visibility.h"

#include <QLoggingCategory>
#include <QString>

// Last: <windows.h> defines macros such as ERROR that clash with our names.
#include "platform/pointer_visibility_winapi.h"

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lc_pointer_visibility, "app.platform.pointer_visibility")

class WindowsPointerVisibility final : public PointerVisibility {
public:
    bool set_hidden(bool hidden) const override
    {
        if (hidden == _hidden)
            return true;
        const DWORD error = hidden ? winapi::hide_system_pointer() : winapi::show_system_pointer();
        if (error != ERROR_SUCCESS) {
            qCWarning(lc_pointer_visibility, "Could not %s the mouse pointer: %s", hidden ? "hide" : "show",
                      winapi::to_utf8(winapi::system_error_text(error)).c_str());
            return false;
        }
        // Reached only on success, so a request that failed is sent again next time.
        _hidden = hidden;
        return true;
    }
    void recover() const override { winapi::show_system_pointer(); }

private:
    mutable bool _hidden = false;
};

} // namespace

const PointerVisibility &pointer_visibility_windows()
{
    static const WindowsPointerVisibility instance;
    return instance;
}

} // namespace platform

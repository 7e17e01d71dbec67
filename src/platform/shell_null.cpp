/*
 * Implements the desktop shell for systems without one: every operation throws OverlayError at
 * once, so callers take the same path as for a real failure.
 */
#include "platform/shell.h"

#include "utils/exceptions.h"

namespace platform {
namespace {

constexpr const char *UNAVAILABLE = "the desktop shell is not available on this system";

class NullShell final : public Shell {
public:
    void set_autostart(bool) const override
    {
        // One operand must be a std::string, since + cannot join two C strings; the messages below
        // get theirs from toStdString().
        throw OverlayError(std::string("Could not update the autostart registry entry: ") + UNAVAILABLE);
    }
    void open_folder(const QString &folder_path) const override
    {
        throw OverlayError("Could not open " + folder_path.toStdString() + " in Explorer: " + UNAVAILABLE);
    }
    void select_file(const QString &file_path) const override
    {
        throw OverlayError("Could not show " + file_path.toStdString() + " in Explorer: " + UNAVAILABLE);
    }
};

}  // namespace

const Shell &shell_null()
{
    static const NullShell instance;
    return instance;
}

}  // namespace platform

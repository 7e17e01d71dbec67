/*
 * Throws on every grab, even one that asks only for bounds and monitors, so callers must be ready
 * for DesktopGrabFailure.
 */
#include "platform/desktop_grab.h"

namespace platform {
namespace {

class NullDesktopGrabber final : public DesktopGrabber {
public:
    DesktopPixels grab(bool) override
    {
        throw DesktopGrabFailure("the desktop grab facility is unavailable: " + unavailable_text());
    }
    const char *method() const override { return "none"; }
};

} // namespace

DesktopGrabber &desktop_grabber_null()
{
    static NullDesktopGrabber instance;
    return instance;
}

} // namespace platform

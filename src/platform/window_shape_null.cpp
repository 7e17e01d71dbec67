/*
 * Implements window shape and stacking where no backend is available: both operations throw
 * OverlayError, so even the stacking query never gives an answer that a caller might act on.
 */
#include "platform/window_shape.h"

#include "utils/exceptions.h"

namespace platform {
namespace {

class NullWindowShape final : public WindowShape {
public:
    void set_click_through(WId, bool) const override
    {
        throw OverlayError("Could not toggle click-through: " + unavailable_text());
    }
    bool is_window_above(WId, WId) const override
    {
        throw OverlayError("Could not check window Z-order: " + unavailable_text());
    }
};

}  // namespace

const WindowShape &window_shape_null()
{
    static const NullWindowShape instance;
    return instance;
}

}  // namespace platform

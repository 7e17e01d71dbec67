#pragma once
// The desktop as it is beneath one of our windows, for the magnifier: the
// lens covers the very square it magnifies, so a plain screen grab would
// read the lens back. Only a window system that keeps each window's
// contents apart can tell (X11 with a compositing manager); elsewhere the
// caller falls back to a plain grab.
#include "platform/platform.h"

#include <QImage>
#include <QRect>
#include <QWindow>  // WId

#include <optional>

namespace platform {

class GrabBeneath {
public:
    virtual ~GrabBeneath() = default;

    // The root-window rectangle `native_area` (physical pixels) as composed
    // from the windows stacked below `excluded`'s top-level frame; nothing
    // where that cannot be done. Called every effects tick: keep it cheap.
    virtual std::optional<QImage> grab_beneath(WId excluded, const QRect &native_area) const = 0;
};

const GrabBeneath &grab_beneath_null();
const GrabBeneath &grab_beneath_x11();

// The running window system's; Windows has no backend yet (the null one).
inline const GrabBeneath &grab_beneath()
{
#if LUMIDRAW_WITH_X11
    if (current_backend() == Backend::x11)
        return grab_beneath_x11();
#endif
    return grab_beneath_null();
}

}  // namespace platform

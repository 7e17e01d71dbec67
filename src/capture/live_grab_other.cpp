#include "capture/live_grab.h"

#include <QImage>

// No way to read the desktop beneath one window here: the plain grab is used.
std::optional<QImage> _grab_native_beneath(WId, const QRect &)
{
    return std::nullopt;
}

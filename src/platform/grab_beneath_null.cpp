/*
 * Answers each grab with nothing, whatever the window or area, so the caller falls back to its
 * plain grab.
 */
#include "platform/grab_beneath.h"

namespace platform {
namespace {

class NullGrabBeneath final : public GrabBeneath {
public:
    std::optional<QImage> grab_beneath(WId, const QRect &) const override { return std::nullopt; }
};

}  // namespace

const GrabBeneath &grab_beneath_null()
{
    static const NullGrabBeneath instance;
    return instance;
}

}  // namespace platform

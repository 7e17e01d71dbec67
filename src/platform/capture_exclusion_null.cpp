/*
 * Answers every exclusion request with false and leaves the window untouched, through one
 * stateless instance built on first use.
 */
#include "platform/capture_exclusion.h"

namespace platform {
namespace {

class NullCaptureExclusion final : public CaptureExclusion {
public:
    bool exclude(QWidget *) const override { return false; }
};

} // namespace

const CaptureExclusion &capture_exclusion_null()
{
    static const NullCaptureExclusion instance;
    return instance;
}

} // namespace platform

/*
 * Leaves the pointer alone, so a request to show it succeeds and a request to hide it reports
 * failure.
 */
#include "platform/pointer_visibility.h"

namespace platform {
namespace {

class NullPointerVisibility final : public PointerVisibility {
public:
    bool set_hidden(bool hidden) const override { return !hidden; }
    void recover() const override {}
};

} // namespace

const PointerVisibility &pointer_visibility_null()
{
    static const NullPointerVisibility instance;
    return instance;
}

} // namespace platform

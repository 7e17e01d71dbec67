#include "platform/global_input.h"

namespace platform {
namespace {

// Bindings are still checked, so a bad one reads the same everywhere.
class NullListener final : public InputListener {
public:
    void start() override { throw GlobalInputError(unavailable_text()); }
    void stop() override {}
};

class NullGlobalInput final : public GlobalInput {
public:
    bool available() const override { return false; }
    std::unique_ptr<InputListener> keyboard_listener(const KeyBindings &bindings) const override
    {
        parse_hotkey_bindings(bindings);
        return std::make_unique<NullListener>();
    }
    std::unique_ptr<InputListener> mouse_listener(MouseCallback) const override
    {
        return std::make_unique<NullListener>();
    }
};

}  // namespace

const GlobalInput &global_input_null()
{
    static const NullGlobalInput instance;
    return instance;
}

}  // namespace platform

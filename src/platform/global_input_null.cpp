// A build without a way to watch the desktop's input: the listeners parse
// their bindings as anywhere else and refuse to start.
#include "platform/global_input.h"

namespace global_input {

bool available()
{
    return false;
}

std::string unavailable_reason()
{
    return "this build has no desktop-wide keyboard and mouse facility";
}

struct KeyboardListener::Impl {};
struct MouseListener::Impl {};

KeyboardListener::KeyboardListener(const std::vector<std::pair<std::string, Callback>> &bindings)
    : _impl(std::make_unique<Impl>())
{
    for (const auto &binding : bindings)
        parse_binding(binding.first);
}

KeyboardListener::~KeyboardListener() = default;

void KeyboardListener::start()
{
    throw Error(unavailable_reason());
}

void KeyboardListener::stop() {}

MouseListener::MouseListener(Callback) : _impl(std::make_unique<Impl>()) {}

MouseListener::~MouseListener() = default;

void MouseListener::start()
{
    throw Error(unavailable_reason());
}

void MouseListener::stop() {}

}  // namespace global_input

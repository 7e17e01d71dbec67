#pragma once
// The notation of global hotkey bindings, free of Qt so that the Windows core
// of the global input facility shares it.
//
// Keys joined by "+", modifiers and named keys in angle brackets, an ordinary
// key as its one lower-case character: "<ctrl>+<alt>+p", "<shift>+<f5>",
// "<cmd>+<space>". Exactly one key that is not a modifier; the combination
// fires when that key goes down while exactly the listed modifiers are held.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A binding that cannot be parsed, or a listener that cannot run; the text
// says why.
class GlobalInputError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Not MOD_*: <windows.h> defines those as macros.
enum Modifier : unsigned {
    MODIFIER_NONE = 0,
    MODIFIER_CTRL = 1u << 0,
    MODIFIER_ALT = 1u << 1,
    MODIFIER_SHIFT = 1u << 2,
    MODIFIER_SUPER = 1u << 3,
};

struct HotkeyCombination {
    unsigned modifiers = MODIFIER_NONE;
    // The one ordinary key: a printable ASCII character other than "+" and
    // upper-case letters ("p", "3", "/"), or a named key ("f5", "space",
    // "page_up"; hotkey_key_names() lists them).
    std::string key;

    bool operator==(const HotkeyCombination &) const = default;
};

// Throws GlobalInputError with a message naming the binding and the fault.
HotkeyCombination parse_hotkey_binding(std::string_view binding);

// The binding as people write it: "<ctrl>+<alt>+p" -> "Ctrl+Alt+P".
std::string hotkey_display_text(const HotkeyCombination &combination);

// Every key name accepted between angle brackets besides the modifiers.
const std::vector<std::string_view> &hotkey_key_names();

// Parses every binding, throwing at the first bad one. Two bindings of the
// same combination make one entry, in the first one's place, with the later
// one's callback.
template <class Callback>
std::vector<std::pair<HotkeyCombination, Callback>>
parse_hotkey_bindings(const std::vector<std::pair<std::string, Callback>> &bindings)
{
    std::vector<std::pair<HotkeyCombination, Callback>> entries;
    for (const auto &[binding, callback] : bindings) {
        HotkeyCombination combination = parse_hotkey_binding(binding);
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto &entry) { return entry.first == combination; });
        if (same != entries.end())
            same->second = callback;
        else
            entries.emplace_back(std::move(combination), callback);
    }
    return entries;
}

enum class MouseButton { LEFT, RIGHT, MIDDLE, BACK, FORWARD, OTHER };

}  // namespace platform

/*
 * Turns binding text such as "<ctrl>+<shift>+s" into a modifier mask plus one ordinary key, and
 * turns such a combination back into text for display. The parser splits at '+' and checks each
 * part against the modifier table, the list of key names or the rules for a single character. It
 * throws GlobalInputError at the first part that does not fit. The display side reads the same
 * modifier table, so both directions stay in step.
 */
#include "platform/global_input_bindings.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {

namespace {

struct ModifierName {
    std::string_view name;
    Modifier modifier;
    std::string_view display;
};

// Two names may share a modifier, as "cmd" and "super" do; the display lookup takes the first
// entry, so their display texts should agree.
constexpr std::array<ModifierName, 5> MODIFIER_NAMES = {{
    {"ctrl", MODIFIER_CTRL, "Ctrl"},
    {"alt", MODIFIER_ALT, "Alt"},
    {"shift", MODIFIER_SHIFT, "Shift"},
    {"cmd", MODIFIER_SUPER, "Super"},
    {"super", MODIFIER_SUPER, "Super"},
}};

[[noreturn]] void fail(std::string_view binding, const std::string &why)
{
    throw GlobalInputError("Invalid hotkey binding '" + std::string(binding) + "': " + why);
}

std::string display_key(const std::string &key)
{
    if (key.size() == 1)
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    // Catches f1 to f24. The plain letter "f" was handled above, and no other key name this short
    // starts with f.
    if (key.size() <= 3 && key[0] == 'f')
        return "F" + key.substr(1);
    if (key == "esc")
        return "Esc";
    // Underscores become spaces and each word gets a capital: "page_up" becomes "Page Up".
    std::string text;
    bool start = true;
    for (char c : key) {
        if (c == '_') {
            text += ' ';
            start = true;
            continue;
        }
        text += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    return text;
}

}  // namespace

const std::vector<std::string_view> &hotkey_key_names()
{
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list = {
            "space", "enter", "tab",  "esc",   "backspace", "delete", "insert",       "home",  "end",
            "page_up", "page_down", "up", "down", "left", "right", "print_screen", "pause", "menu",
        };
        // Static because the list holds string_views into these strings; a local array would leave
        // them dangling.
        static const std::array<std::string, 24> function_keys = [] {
            std::array<std::string, 24> keys;
            for (int i = 0; i < 24; ++i)
                keys[static_cast<std::size_t>(i)] = "f" + std::to_string(i + 1);
            return keys;
        }();
        for (const std::string &key : function_keys)
            list.emplace_back(key);
        return list;
    }();
    return names;
}

HotkeyCombination parse_hotkey_binding(std::string_view binding)
{
    if (binding.empty())
        fail(binding, "it is empty");
    if (std::any_of(binding.begin(), binding.end(), [](char c) { return c == ' '; }))
        fail(binding, "it contains a space; write the keys joined by '+' alone");
    HotkeyCombination result;
    bool have_key = false;
    std::size_t begin = 0;
    // The test is <= so that a trailing '+' is noticed: for "a+" the second round starts at 2, the
    // size, and finds an empty part. After a last part without '+', begin is size + 1 and the loop
    // ends. It also means '+' itself cannot be written as a key.
    while (begin <= binding.size()) {
        const std::size_t end = std::min(binding.find('+', begin), binding.size());
        const std::string_view part = binding.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty())
            fail(binding, "a key is missing between two '+' or at an end");
        std::string key;
        if (part.front() == '<') {
            // At least one character must stand between the brackets, so "<>" and a lone "<" are
            // both refused.
            if (part.size() < 3 || part.back() != '>')
                fail(binding, "'" + std::string(part) + "' is not a <name> in angle brackets");
            const std::string_view name = part.substr(1, part.size() - 2);
            const auto modifier = std::find_if(MODIFIER_NAMES.begin(), MODIFIER_NAMES.end(),
                                               [name](const ModifierName &m) { return m.name == name; });
            if (modifier != MODIFIER_NAMES.end()) {
                if (result.modifiers & modifier->modifier)
                    fail(binding, "<" + std::string(name) + "> is given twice");
                result.modifiers |= modifier->modifier;
                // Modifiers skip the ordinary-key bookkeeping below, so they may come before or
                // after the key.
                continue;
            }
            const auto &names = hotkey_key_names();
            if (std::find(names.begin(), names.end(), name) == names.end())
                fail(binding, "<" + std::string(name) + "> is not a key name this program knows");
            key = name;
        } else {
            if (part.size() != 1)
                fail(binding, "'" + std::string(part) + "' is neither one character nor a <name>");
            // The <cctype> functions are undefined for negative values, which a plain char can
            // have.
            const unsigned char c = static_cast<unsigned char>(part[0]);
            if (!std::isgraph(c))
                fail(binding, "the key must be a visible character");
            if (std::isupper(c))
                fail(binding, "write the letter in lower case ('" + std::string(1, static_cast<char>(std::tolower(c))) +
                                  "'), with <shift> if Shift is meant");
            key = std::string(part);
        }
        // Any second key is refused, even the same one again, as in "a+a".
        if (have_key)
            fail(binding, "it names two ordinary keys ('" + result.key + "' and '" + key + "')");
        result.key = key;
        have_key = true;
    }
    if (!have_key)
        fail(binding, "it has modifiers but no ordinary key");
    return result;
}

// Modifiers appear in a fixed order whatever order they were typed in: "<shift>+<ctrl>+<page_up>"
// reads "Ctrl+Shift+Page Up".
std::string hotkey_display_text(const HotkeyCombination &combination)
{
    std::string text;
    for (const Modifier modifier : {MODIFIER_CTRL, MODIFIER_ALT, MODIFIER_SHIFT, MODIFIER_SUPER}) {
        if (!(combination.modifiers & modifier))
            continue;
        // The result is dereferenced unchecked, so each modifier in the loop's list needs an entry
        // in MODIFIER_NAMES.
        const auto named = std::find_if(MODIFIER_NAMES.begin(), MODIFIER_NAMES.end(),
                                        [modifier](const ModifierName &m) { return m.modifier == modifier; });
        text += std::string(named->display) + "+";
    }
    return text + display_key(combination.key);
}

}  // namespace platform

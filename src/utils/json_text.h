#pragma once
// The program's JSON text form: one line, ", " between items and ": " after
// keys, every character outside printable ASCII escaped as \uXXXX (surrogate
// pairs above U+FFFF), object members in their stored order. Settings values
// and project files are written with it.
#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

// Never fails: invalid UTF-8 in a string becomes U+FFFD, and a non-finite
// number (which JSON cannot express) becomes null.
std::string to_json_text(const Json &value);

// Deeper nesting is refused on reading: copying, comparing and writing a
// value recurse once per level, and nothing the program stores comes close.
inline constexpr int JSON_MAX_DEPTH = 64;

// Whether arrays and objects in `text` nest deeper than `max_depth`; strings
// are skipped, nothing else is checked. Never recurses.
bool json_nesting_exceeds(std::string_view text, int max_depth);

// Any valid JSON text nested at most JSON_MAX_DEPTH deep; nullopt for
// anything else (also trailing garbage).
std::optional<Json> parse_json_text(std::string_view text);

// QString bridges: a JSON string holds UTF-8.
inline Json json_from(const QString &text) { return Json(text.toStdString()); }
inline QString qstring_from(const Json &string_value)
{
    return QString::fromStdString(string_value.get_ref<const std::string &>());
}

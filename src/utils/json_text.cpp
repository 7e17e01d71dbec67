/*
 * Writes a Json value as one line of pure ASCII and parses text under a nesting limit. For
 * writing, write_value walks the value recursively and every helper appends to the same output
 * string; text is decoded from UTF-8 and escaped, and doubles get a layout of their own. For
 * reading, the depth scan runs before the parser, so text nested too deeply never becomes a Json
 * value.
 */
#include "utils/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Writes exactly four digits, highest first, so 0xE9 becomes 00e9. Bits above the low 16 are lost,
// so larger code points must be split beforehand.
void append_u_escape(std::string &out, std::uint32_t unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += HEX_DIGITS[(unit >> shift) & 0xF];
}

void append_code_point(std::string &out, std::uint32_t code_point)
{
    // JSON escapes hold 16 bits, so larger code points become a surrogate pair. For U+1F600, v is
    // 0xF600; its top bits 0x3D give d83d and its low ten bits 0x200 give de00.
    if (code_point >= 0x10000) {
        const std::uint32_t v = code_point - 0x10000;
        append_u_escape(out, 0xD800 + (v >> 10));
        append_u_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
        append_u_escape(out, code_point);
    }
}

// Decodes one UTF-8 sequence at `i`, advancing it; returns U+FFFD for a
// malformed, overlong or surrogate sequence and skips one byte.
std::uint32_t next_code_point(std::string_view text, std::size_t &i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    // Lead bytes outside these ranges keep length 0: stray continuation bytes, C0 and C1, which
    // could only start overlong forms, and F5 upwards, which would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; cp = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; cp = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; cp = lead & 0x07; minimum = 0x10000;
    }
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        // Only the lead byte is given up, so the byte that broke the sequence is read again on its
        // own. A quote there is still escaped as a quote.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below the minimum 0x800,
    // and ED A0 80 decodes to the surrogate 0xD800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

void write_string(std::string &out, std::string_view text)
{
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // next_code_point moves i itself, so this branch must skip the increment below.
        if (c >= 0x80) {
            append_code_point(out, next_code_point(text, i));
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            // DEL is escaped along with the control characters, which leaves only printable ASCII
            // in the output.
            if (c < 0x20 || c == 0x7F)
                append_u_escape(out, c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Shortest digits that read back to the same double, laid out as fixed
// notation for decimal exponents -4..15 and scientific otherwise, with at
// least two exponent digits: 1.0, 0.0001, 1e-05, 1e+16, 1.5e+300.
void write_double(std::string &out, double value)
{
    // JSON has no notation for NaN or infinity, so these read back as null and not as a number.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    // Whole numbers below 1e15, the most common in project files, print as
    // the integer with ".0"; the general path below gives the same text.
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        // The sign bit and not a comparison with zero, so that negative zero keeps its sign and
        // prints as -0.0.
        if (std::signbit(value))
            out += '-';
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(std::abs(value)));
        out.append(buffer, result.ptr);
        out += ".0";
        return;
    }
    // Without a precision argument to_chars gives the shortest digits that read back exactly. That
    // is at most 17 digits for a double, well within both buffers.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char *p = buffer;
    const char *const end = result.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const char *const e = std::find(p, end, 'e');
    char digits[32];
    std::size_t count = 0;
    for (const char *q = p; q < e; ++q)
        if (*q != '.')
            digits[count++] = *q;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over first.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);

    if (negative)
        out += '-';
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1; // digits before the decimal point
        // For 0.00012 the digits are 12 and the exponent is -4, so point is -3 and three zeros go
        // between "0." and the digits.
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            // For 1.5e15 the digits are 15 and point is 16, so 14 zeros pad the whole part. For
            // 12.5 the digits are 125 and point is 2, which takes the last branch.
            out.append(digits, count);
        } else if (static_cast<std::size_t>(point) >= count) {
            out.append(digits, count);
            out.append(static_cast<std::size_t>(point) - count, '0');
            out += ".0";
        } else {
            out.append(digits, static_cast<std::size_t>(point));
            out += '.';
            out.append(digits + point, count - static_cast<std::size_t>(point));
        }
        return;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits + 1, count - 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    // Only negative exponents can need the padding, as positive ones start at 16 here: 2.5e-07.
    if (magnitude < 10)
        out += '0';
    out += std::to_string(magnitude);
}

// Recurses once per level of arrays and objects, so stack use grows with the nesting of the value.
void write_value(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        // Read as unsigned, because numbers above the signed 64-bit range would otherwise come out
        // negative.
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        write_double(out, value.get<double>());
        break;
    case Json::value_t::string:
        write_string(out, value.get_ref<const std::string &>());
        break;
    case Json::value_t::binary: {
        // Never produced by our code; written as the list of its bytes.
        out += '[';
        bool first = true;
        for (std::uint8_t byte : value.get_binary()) {
            if (!first)
                out += ", ";
            first = false;
            out += std::to_string(byte);
        }
        out += ']';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += ", ";
            first = false;
            write_value(out, element);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            // Keys go through the same escaping as string values.
            write_string(out, it.key());
            out += ": ";
            write_value(out, it.value());
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::string to_json_text(const Json &value)
{
    std::string out;
    write_value(out, value);
    return out;
}

// Counts open brackets without matching their kinds, since malformed text is left to the parser.
// Depth equal to the limit passes: with a limit of 2, [[1]] is accepted and a third open bracket
// returns true at once.
bool json_nesting_exceeds(std::string_view text, int max_depth)
{
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skipping the escaped character keeps an escaped quote from ending the string, after
            // which brackets in the text would be counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parse_json_text(std::string_view text)
{
    if (json_nesting_exceeds(text, JSON_MAX_DEPTH))
        return std::nullopt;
    // With exceptions off a syntax error gives a discarded value. That is distinct from the text
    // null, which parses to an ordinary null and is returned as a result.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

/*
 * Builds the texts that record readers give when a JSON value has the wrong kind or length, or
 * when a field is missing or repeated, and offers three plain readers. describe_found picks a
 * wording for each kind of value and hands numbers and strings to the helpers in detail.
 * invalid_type wraps that wording as "invalid type: <found>, expected <expected>". The string,
 * string-list and boolean readers each defer to detail::from_value for their type.
 */
#include "records/values.h"

#include "json/reader.h"
#include "json/writer.h"
#include "records/conversions.h"
#include "records/error_texts.h"

namespace vellomar::records {

namespace detail {

// An integer shows its own digits. Any other number is parsed with to_double and written again by
// append_double, so the text shown is in the writer's number form, not in the page's spelling.
std::string describe_number(std::string_view text, bool integer)
{
    if (integer) {
        std::string out = "integer `";
        // -0 is written as an integer whose value is 0.
        out += text == "-0" ? std::string_view("0") : text;
        out += '`';
        return out;
    }
    std::string out = "floating point `";
    json::append_double(out, json::to_double(text));
    out += '`';
    return out;
}

// Like a debug-printed string: between quotation marks, with backslash escapes for the
// quotation mark, the backslash, NUL, tab, line feed, carriage return and (as \u{..}) every
// other control character.
std::string describe_string(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "string \"";
    // This is only a lower bound, because each escape adds characters beyond the one it replaces.
    out.reserve(out.size() + text.size() + 1);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\0': out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u{";
                if (c >= 0x10)
                    out += hex[c >> 4];
                out += hex[c & 0xF];
                out += '}';
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string invalid_type_message(std::string_view found, std::string_view expected)
{
    std::string out = "invalid type: ";
    out += found;
    out += ", expected ";
    out += expected;
    return out;
}

}  // namespace detail

std::string describe_found(const json::Value& value)
{
    switch (value.kind()) {
    case json::Value::Kind::Null: return "null";
    case json::Value::Kind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Value::Kind::Number: return detail::describe_number(value.as_number().text, value.as_number().integer);
    case json::Value::Kind::String: return detail::describe_string(value.as_string());
    case json::Value::Kind::Array: return "sequence";
    case json::Value::Kind::Object: return "map";
    }
    // Reached only if the kind holds a value that the switch does not list; the found part is then
    // empty.
    return {};
}

std::string invalid_type(const json::Value& value, std::string_view expected)
{
    return detail::invalid_type_message(describe_found(value), expected);
}

std::string missing_field(std::string_view key)
{
    std::string out = "missing field `";
    out += key;
    out += '`';
    return out;
}

// Uses the JSON layer's own text for a repeated key rather than building a second wording here.
std::string duplicate_field(std::string_view key) { return json::messages::duplicate_field(key); }

// For example, length 3 with expected "a pair" gives "invalid length 3, expected a pair".
std::string invalid_length(std::size_t length, std::string_view expected)
{
    std::string out = "invalid length ";
    out += std::to_string(length);
    out += ", expected ";
    out += expected;
    return out;
}

Result<std::string> string_from_value(const json::Value& value) { return detail::from_value<std::string>(value); }

Result<std::vector<std::string>> string_list_from_value(const json::Value& value)
{
    return detail::from_value<std::vector<std::string>>(value);
}

Result<bool> bool_from_value(const json::Value& value) { return detail::from_value<bool>(value); }

}  // namespace vellomar::records

#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vellomar::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The escape of one byte below U+0020, or of the quotation mark or backslash.
void append_escape(std::string& out, unsigned char c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
        out += "\\u00";
        out += hex_digits[c >> 4];
        out += hex_digits[c & 0xF];
    }
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    // Copy the runs between escapes whole: most texts have no escape at all.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (needs_escape(c)) {
            out.append(text.data() + run, i - run);
            append_escape(out, c);
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

std::string quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

void append_double(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // The shortest round-trip digits in scientific form, e.g. "-1.25e-07", then laid out anew.
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));

    bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    std::size_t e_at = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_at);
    // The exponent as to_chars writes it: a sign, then at least two digits.
    std::string_view exponent_text = sci.substr(e_at + 1);
    bool exponent_negative = exponent_text.front() == '-';
    int exponent = 0;
    std::from_chars(exponent_text.data() + 1, exponent_text.data() + exponent_text.size(), exponent);
    if (exponent_negative)
        exponent = -exponent;

    char digits[24];
    std::size_t count = 0;
    for (char c : mantissa)
        if (c != '.')
            digits[count++] = c;
    std::string_view d(digits, count);

    if (negative)
        out += '-';
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            auto whole = static_cast<std::size_t>(exponent) + 1;
            if (d.size() <= whole) {
                out += d;
                out.append(whole - d.size(), '0');
                out += ".0";
            } else {
                out += d.substr(0, whole);
                out += '.';
                out += d.substr(whole);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += d;
        }
        return;
    }
    out += d.front();
    if (d.size() > 1) {
        out += '.';
        out += d.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    char ebuf[8];
    auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, std::abs(exponent));
    out.append(ebuf, er.ptr);
}

std::string format_double(double value)
{
    std::string out;
    append_double(out, value);
    return out;
}

void append_newline_indent(std::string& out, std::size_t level)
{
    out += '\n';
    out.append(level * 2, ' ');
}

void append_compact(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case Value::Kind::Number: out += value.as_number().text; return;
    case Value::Kind::String: append_quoted(out, value.as_string()); return;
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value& element : value.as_array()) {
            if (!first)
                out += ',';
            first = false;
            append_compact(out, element);
        }
        out += ']';
        return;
    }
    case Value::Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.as_object()) {
            if (!first)
                out += ',';
            first = false;
            append_quoted(out, key);
            out += ':';
            append_compact(out, member);
        }
        out += '}';
        return;
    }
    }
}

void append_pretty(std::string& out, const Value& value, std::size_t level)
{
    switch (value.kind()) {
    case Value::Kind::Array: {
        const Array& array = value.as_array();
        if (array.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const Value& element : array) {
            if (!first)
                out += ',';
            first = false;
            append_newline_indent(out, level + 1);
            append_pretty(out, element, level + 1);
        }
        append_newline_indent(out, level);
        out += ']';
        return;
    }
    case Value::Kind::Object: {
        const Object& object = value.as_object();
        if (object.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first)
                out += ',';
            first = false;
            append_newline_indent(out, level + 1);
            append_quoted(out, key);
            out += ": ";
            append_pretty(out, member, level + 1);
        }
        append_newline_indent(out, level);
        out += '}';
        return;
    }
    default:
        append_compact(out, value);
    }
}

std::string to_compact(const Value& value)
{
    std::string out;
    append_compact(out, value);
    return out;
}

std::string to_pretty(const Value& value)
{
    std::string out;
    append_pretty(out, value, 0);
    return out;
}

}  // namespace vellomar::json

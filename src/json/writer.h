#pragma once

// The JSON writer: the exact string escapes and number forms our files and answers use.
//
// - Strings escape only the quotation mark, the backslash and characters below U+0020
//   (\b \t \n \f \r, the others as \u00XX with lower-case hex); everything else, the solidus,
//   U+007F and all non-ASCII characters included, is written unchanged.
// - A Number is written with its own text (Value::number and Value::integer make that text).
// - Compact: no blank or line break outside strings.
// - Pretty: two blanks per level, ": " between key and value, LF line breaks, no final line
//   break; an empty object is "{}" and an empty array "[]". Object keys come out in ascending
//   byte order because Object is a sorted map.

#include "json/value.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace vellomar::json {

std::string to_compact(const Value& value);
std::string to_pretty(const Value& value);

// A text as a JSON string, quotation marks included.
std::string quote(std::string_view text);

// A double in the number form: the shortest digits that read back as the same double; plain
// notation with at least one decimal when the decimal exponent is from -5 to 15 (5.0, 12.5,
// 0.00001), otherwise exponent notation with an explicit sign (1e+16, 1e-6, 2.5e+20, 1.25e-7);
// -0.0 for negative zero; "null" for a value that is not finite.
std::string format_double(double value);

// The same, appended to a text being built (no temporary strings).
void append_compact(std::string& out, const Value& value);
void append_pretty(std::string& out, const Value& value, std::size_t level = 0);
void append_quoted(std::string& out, std::string_view text);
void append_double(std::string& out, double value);
// Appends "\n" and two blanks per level.
void append_newline_indent(std::string& out, std::size_t level);

// The indented form of an array whose elements `write(out, element, level)` appends: "[]" when
// empty, otherwise one element per line, one level deeper than the brackets.
template <class Elements, class Write>
void append_pretty_array(std::string& out, const Elements& elements, std::size_t level, Write&& write)
{
    if (std::empty(elements)) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : elements) {
        if (!first)
            out += ',';
        first = false;
        append_newline_indent(out, level + 1);
        write(out, element, level + 1);
    }
    append_newline_indent(out, level);
    out += ']';
}

// The same texts written into a buffer sized beforehand, for writers that work out the exact
// length of a long answer first and then fill it without a check per character. Each put_
// function writes at `out` and answers the end of what it wrote.

// The length of quote(text).
std::size_t quoted_size(std::string_view text);
char* put_quoted(char* out, std::string_view text);

// The longest number form a double can take ("-2.2250738585072014e-308").
inline constexpr std::size_t max_double_size = 24;
// At most max_double_size bytes.
char* put_double(char* out, double value);

}  // namespace vellomar::json

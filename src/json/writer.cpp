/*
 * Serializes Value trees, strings and doubles to JSON text, either compact or indented by two
 * spaces per level. Strings are quoted in two passes: quoted_size counts the exact output, then
 * put_quoted fills a buffer grown once. Both passes find escapes with first_escape, whose
 * sixteen-byte vector test lets texts without escapes be copied whole. Doubles go through
 * put_double, which reuses the last text formatted on the thread.
 */
#include "json/writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vellomar::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Sixteen bytes, so that the tests below compile to a few SIMD instructions where there are any.
typedef unsigned char Block __attribute__((vector_size(16)));

// Whether one of sixteen bytes needs an escape: one below 0x20, a quotation mark or a backslash.
bool block_needs_escape(const std::uint64_t (&halves)[2])
{
    Block block;
    std::memcpy(&block, halves, sizeof block);
    // Each comparison sets a lane to all ones where it holds, so any nonzero bit means some byte
    // needs an escape; lanes are unsigned, so bytes from 0x80 up (UTF-8 sequences) pass.
    auto found = (block < 0x20) | (block == '"') | (block == '\\');
    std::uint64_t result[2];
    std::memcpy(result, &found, sizeof result);
    return (result[0] | result[1]) != 0;
}

template <class Word>
Word load(const char* text)
{
    Word word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// Whether any byte of the text needs an escape, tested sixteen bytes at a time; the last test
// overlaps the one before it, and a short text is read as two overlapping halves.
bool any_escape(const char* text, std::size_t size)
{
    // Spaces need no escape, so they fill the upper half of the block in the four-to-seven-byte
    // case.
    constexpr std::uint64_t blanks = 0x2020202020202020ULL;
    if (size >= 16) {
        std::size_t i = 0;
        // With 20 bytes the loop tests bytes 0 to 15 and stops at i = 16, and the closing test
        // covers bytes 4 to 19; with 32 bytes i reaches size and no extra test runs.
        for (; i + 16 <= size; i += 16)
            if (block_needs_escape({load<std::uint64_t>(text + i), load<std::uint64_t>(text + i + 8)}))
                return true;
        return i < size
               && block_needs_escape({load<std::uint64_t>(text + size - 16), load<std::uint64_t>(text + size - 8)});
    }
    // For eight to fifteen bytes the two eight-byte loads overlap, so every byte is tested at
    // least once.
    if (size >= 8)
        return block_needs_escape({load<std::uint64_t>(text), load<std::uint64_t>(text + size - 8)});
    if (size >= 4) {
        const std::uint64_t word =
            load<std::uint32_t>(text) | std::uint64_t{load<std::uint32_t>(text + size - 4)} << 32;
        return block_needs_escape({word, blanks});
    }
    for (std::size_t i = 0; i < size; ++i)
        if (needs_escape(static_cast<unsigned char>(text[i])))
            return true;
    return false;
}

// The position of the first byte that needs an escape, or `size` when there is none. File names
// and identifiers almost never hold one.
std::size_t first_escape(const char* text, std::size_t size)
{
    // The byte loop runs only once the block test has found an escape somewhere.
    if (!any_escape(text, size))
        return size;
    for (std::size_t i = 0; i < size; ++i)
        if (needs_escape(static_cast<unsigned char>(text[i])))
            return i;
    return size;
}

std::size_t escape_size(unsigned char c)
{
    switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r': return 2;
    default: return 6;
    }
}

// The escape of one byte below U+0020, or of the quotation mark or backslash.
char* put_escape(char* out, unsigned char c)
{
    char short_form = 0;
    switch (c) {
    case '"': short_form = '"'; break;
    case '\\': short_form = '\\'; break;
    case '\b': short_form = 'b'; break;
    case '\t': short_form = 't'; break;
    case '\n': short_form = 'n'; break;
    case '\f': short_form = 'f'; break;
    case '\r': short_form = 'r'; break;
    default:
        std::memcpy(out, "\\u00", 4);
        out[4] = hex_digits[c >> 4];
        out[5] = hex_digits[c & 0xF];
        return out + 6;
    }
    out[0] = '\\';
    out[1] = short_form;
    return out + 2;
}

char* put_text(char* out, std::string_view text)
{
    // Skipping empty text keeps a possibly null data pointer away from memcpy.
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The number form without the cache of put_double.
char* format_number(char* out, double value)
{
    if (!std::isfinite(value))
        return put_text(out, "null");
    // A zero keeps its sign and gains a fraction, so it is never written as an integer.
    if (value == 0)
        return put_text(out, std::signbit(value) ? "-0.0" : "0.0");
    // The shortest round-trip digits in scientific form, e.g. "-1.25e-07", then laid out anew.
    char buffer[40];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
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

    // A shortest round-trip mantissa has at most seventeen digits, so twenty-four bytes suffice.
    char digits[24];
    std::size_t count = 0;
    for (char c : mantissa)
        if (c != '.')
            digits[count++] = c;
    std::string_view d(digits, count);

    if (negative)
        *out++ = '-';
    // Exponents from -5 to 15 are written without an exponent: 1.25e+02 gives 125.0, 1e+03 gives
    // 1000.0, 1.25e+00 gives 1.25 and 1.25e-03 gives 0.00125.
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            auto whole = static_cast<std::size_t>(exponent) + 1;
            if (d.size() <= whole) {
                out = put_text(out, d);
                std::memset(out, '0', whole - d.size());
                out += whole - d.size();
                return put_text(out, ".0");
            }
            out = put_text(out, d.substr(0, whole));
            *out++ = '.';
            return put_text(out, d.substr(whole));
        }
        out = put_text(out, "0.");
        std::memset(out, '0', static_cast<std::size_t>(-exponent - 1));
        out += -exponent - 1;
        return put_text(out, d);
    }
    *out++ = d.front();
    // Outside that range the digits keep scientific form with a plain exponent: 1.25e-07 gives
    // 1.25e-7, and a single digit takes no point, so 1e+16 stays 1e+16.
    if (d.size() > 1) {
        *out++ = '.';
        out = put_text(out, d.substr(1));
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    // The exponent of a finite double has at most three digits, well within the eight bytes given.
    return std::to_chars(out, out + 8, std::abs(exponent)).ptr;
}

}  // namespace

std::size_t quoted_size(std::string_view text)
{
    std::size_t size = text.size() + 2;
    // Each escaped byte adds its escape's length less the one byte already counted; for a"b the
    // size is 3 + 2 quotes + 1 = 6.
    for (std::size_t i = first_escape(text.data(), text.size()); i < text.size();) {
        size += escape_size(static_cast<unsigned char>(text[i])) - 1;
        ++i;
        i += first_escape(text.data() + i, text.size() - i);
    }
    return size;
}

char* put_quoted(char* out, std::string_view text)
{
    *out++ = '"';
    // Copy the runs between escapes whole: most texts have no escape at all.
    std::size_t run = 0;
    // The variable run marks the first byte not yet written, and i marks the next byte to escape.
    for (std::size_t i = first_escape(text.data(), text.size()); i < text.size();) {
        out = put_text(out, text.substr(run, i - run));
        out = put_escape(out, static_cast<unsigned char>(text[i]));
        run = i + 1;
        i = run + first_escape(text.data() + run, text.size() - run);
    }
    out = put_text(out, text.substr(run));
    *out++ = '"';
    return out;
}

void append_quoted(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    // The callback returns the final length counted from the buffer's start, which is exactly
    // start plus quoted_size.
    out.resize_and_overwrite(start + quoted_size(text), [&](char* p, std::size_t) {
        return static_cast<std::size_t>(put_quoted(p + start, text) - p);
    });
}

std::string quote(std::string_view text)
{
    std::string out;
    append_quoted(out, text);
    return out;
}

char* put_double(char* out, double value)
{
    // A listing writes the same price for every one of its pictures: the last number formatted on
    // this thread is kept, keyed by its bits (so 0.0 and -0.0 stay apart).
    thread_local std::uint64_t last_bits = 0;
    thread_local char last_text[max_double_size];
    thread_local std::size_t last_size = 0;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // A last_size of 0 marks an empty cache, since a formatted double is never empty. Comparing
    // bits lets a NaN, which is unequal to itself, still hit the cache.
    if (last_size == 0 || bits != last_bits) {
        last_size = static_cast<std::size_t>(format_number(last_text, value) - last_text);
        last_bits = bits;
    }
    return put_text(out, std::string_view(last_text, last_size));
}

void append_double(std::string& out, double value)
{
    const std::size_t start = out.size();
    // The string grows by max_double_size and is then cut back to what put_double wrote.
    out.resize_and_overwrite(start + max_double_size, [&](char* p, std::size_t) {
        return static_cast<std::size_t>(put_double(p + start, value) - p);
    });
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
    // A number is written as the text it was read or built with, never reformatted.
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
        // Members come out in ascending byte order of their keys, whatever order they were
        // inserted in.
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
    case Value::Kind::Array:
        // Array layout is left to append_pretty_array, which is handed this function to write each
        // element at its depth.
        append_pretty_array(out, value.as_array(), level,
                            [](std::string& text, const Value& element, std::size_t depth) {
                                append_pretty(text, element, depth);
                            });
        return;
    case Value::Kind::Object: {
        const Object& object = value.as_object();
        // An empty object stays on one line; otherwise each member starts a new line one level
        // deeper, and the closing brace returns to this level.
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
    default: append_compact(out, value);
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

/*
 * Each Codec is a set of static functions for one C++ type. read checks the kind of the value that
 * stands next and then takes that value from the source; compact sends it to a sink; write_pretty
 * appends it to a string at an indent level; to_value builds a json::Value. The optional and
 * vector codecs recurse into Codec<T>, and the primary template forwards to the record functions
 * declared here, so a record's fields reach these same codecs. A failed read can leave out partly
 * filled.
 */
#pragma once

// The value rules of every field type, one Codec per C++ type (internal to src/records): how
// a value is read from a source (sources.h) and written as compact text to a sink (sinks.h), as
// indented text, and as a json::Value. A record type is itself a field type (Codec's primary
// template, defined through the record's declaration in record_codec.h), so records nest.

#include "base/result.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "records/error_texts.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vellomar::records::detail {

using json::Error;
using json::Token;

// The primary template: a record, read and written through its declaration.
template <class T>
struct Codec;

// Declared ahead so the primary template can name them; they are looked up when a record's Codec
// is instantiated.
template <class Record, class Src>
Result<void, Error> read_record(Src& src, Record& out);
template <class Record, class Sink>
void write_record(Sink& out, const Record& record);
template <class Record>
void write_record_pretty(std::string& out, const Record& record, std::size_t level);
template <class Record>
json::Value record_to_value(const Record& record);

// Any T without a specialisation below is treated as a record.
template <class T>
struct Codec {
    template <class Src>
    static Result<void, Error> read(Src& src, T& out)
    {
        return read_record(src, out);
    }
    template <class Sink>
    static void compact(Sink& out, const T& value)
    {
        write_record(out, value);
    }
    static void write_pretty(std::string& out, const T& value, std::size_t level)
    {
        write_record_pretty(out, value, level);
    }
    static json::Value to_value(const T& value) { return record_to_value(value); }
};

// The value that stands next is of the kind a codec reads, else "invalid type: ...".
template <class Src>
Result<void, Error> expect_kind(Src& src, Token kind, std::string_view expected)
{
    // expected is the wording after "expected", as in "invalid type: integer `5`, expected a
    // string".
    if (src.kind() != kind)
        return std::unexpected(src.invalid_type(expected));
    return {};
}

template <>
struct Codec<std::string> {
    template <class Src>
    static Result<void, Error> read(Src& src, std::string& out)
    {
        TRY(expect_kind(src, Token::String, "a string"));
        return src.string(out);
    }
    template <class Sink>
    static void compact(Sink& out, const std::string& value)
    {
        // Goes through the sink so that the counting run and the writing run agree on escapes. The
        // pretty form escapes through append_quoted instead.
        out.quoted(value);
    }
    static void write_pretty(std::string& out, const std::string& value, std::size_t)
    {
        json::append_quoted(out, value);
    }
    static json::Value to_value(const std::string& value) { return json::Value(value); }
};

template <>
struct Codec<bool> {
    template <class Src>
    static Result<void, Error> read(Src& src, bool& out)
    {
        TRY(expect_kind(src, Token::Bool, "a boolean"));
        out = TRY(src.boolean());
        return {};
    }
    template <class Sink>
    static void compact(Sink& out, bool value)
    {
        out.raw(value ? std::string_view("true") : std::string_view("false"));
    }
    static void write_pretty(std::string& out, bool value, std::size_t) { out += value ? "true" : "false"; }
    static json::Value to_value(bool value) { return json::Value(value); }
};

// Only a number written as an integer, within the range.
template <>
struct Codec<std::int32_t> {
    template <class Src>
    static Result<void, Error> read(Src& src, std::int32_t& out)
    {
        TRY(expect_kind(src, Token::Number, "i32"));
        json::NumberToken n = TRY(src.number());
        // A number not written as an integer is refused before parsing, e.g. 5.0 gives "invalid
        // type: floating point `5.0`, expected i32".
        if (!n.integer)
            return std::unexpected(src.error(invalid_type_message(describe_number(n.text, false), "i32")));
        const char* first = n.text.data();
        const char* last = first + n.text.size();
        // An out-of-range integer such as 2147483648 fails here with "invalid value: integer
        // `2147483648`, expected i32". end != last refuses any text that from_chars stops short
        // of.
        auto [end, ec] = std::from_chars(first, last, out);
        if (ec != std::errc() || end != last)
            return std::unexpected(src.error("invalid value: " + describe_number(n.text, true) + ", expected i32"));
        return {};
    }
    template <class Sink>
    static void compact(Sink& out, std::int32_t value)
    {
        out.integer(value);
    }
    static void write_pretty(std::string& out, std::int32_t value, std::size_t)
    {
        // 16 bytes hold the longest i32 text, "-2147483648" (11 characters).
        char buffer[16];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, r.ptr);
    }
    static json::Value to_value(std::int32_t value) { return json::Value::integer(value); }
};

// Any number; an integer becomes the nearest double.
template <>
struct Codec<double> {
    template <class Src>
    static Result<void, Error> read(Src& src, double& out)
    {
        TRY(expect_kind(src, Token::Number, "f64"));
        // The token's text is converted whether or not it is written as an integer, so 3 reads as
        // 3.0.
        out = json::to_double(TRY(src.number()).text);
        return {};
    }
    template <class Sink>
    static void compact(Sink& out, double value)
    {
        out.number(value);
    }
    // Same number form as the compact text, e.g. 12.5 or 1e+16.
    static void write_pretty(std::string& out, double value, std::size_t) { json::append_double(out, value); }
    static json::Value to_value(double value) { return json::Value::number(value); }
};

// null is none; anything else is read as the inner type, with its expectation.
template <class T>
struct Codec<std::optional<T>> {
    template <class Src>
    static Result<void, Error> read(Src& src, std::optional<T>& out)
    {
        // null is tested before the inner kind, so it never meets the inner expectation. reset
        // drops an earlier value, and src.null takes the null token.
        if (src.kind() == Token::Null) {
            out.reset();
            return src.null();
        }
        // The value is created before the inner read. If that read fails, out stays engaged,
        // holding what was read so far.
        out.emplace();
        return Codec<T>::read(src, *out);
    }
    template <class Sink>
    static void compact(Sink& out, const std::optional<T>& value)
    {
        if (value)
            Codec<T>::compact(out, *value);
        else
            out.raw(std::string_view("null"));
    }
    static void write_pretty(std::string& out, const std::optional<T>& value, std::size_t level)
    {
        if (value)
            Codec<T>::write_pretty(out, *value, level);
        else
            out += "null";
    }
    static json::Value to_value(const std::optional<T>& value)
    {
        // None becomes a default-constructed json::Value.
        return value ? Codec<T>::to_value(*value) : json::Value();
    }
};

// A JSON array whose elements are all read as T.
template <class T>
struct Codec<std::vector<T>> {
    template <class Src>
    static Result<void, Error> read(Src& src, std::vector<T>& out)
    {
        TRY(expect_kind(src, Token::Array, "a sequence"));
        // Cleared only after the kind check, so a wrong kind leaves the earlier contents. A later
        // failure keeps the elements read so far, the partly read last one included.
        out.clear();
        auto cursor = src.begin_array();
        // false at the closing bracket; end_array then takes the bracket and refuses anything left
        // over.
        while (TRY(src.next_element(cursor))) {
            T& element = out.emplace_back();
            TRY(src.element(cursor, [&](auto& inner) { return Codec<T>::read(inner, element); }));
        }
        return src.end_array(cursor);
    }
    template <class Sink>
    static void compact(Sink& out, const std::vector<T>& values)
    {
        // No whitespace: {1, 2} gives "[1,2]".
        out.raw('[');
        bool first = true;
        for (const T& value : values) {
            if (!first)
                out.raw(',');
            first = false;
            Codec<T>::compact(out, value);
        }
        out.raw(']');
    }
    static void write_pretty(std::string& out, const std::vector<T>& values, std::size_t level)
    {
        // Codec<T>::write_pretty serves as the per-element writer. For example, {1, 2} at level 0
        // gives "[\n  1,\n  2\n]", and an empty vector gives "[]".
        json::append_pretty_array(out, values, level, Codec<T>::write_pretty);
    }
    static json::Value to_value(const std::vector<T>& values)
    {
        // One allocation up front; the elements keep their order.
        json::Array array;
        array.reserve(values.size());
        for (const T& value : values)
            array.push_back(Codec<T>::to_value(value));
        return json::Value(std::move(array));
    }
};

}  // namespace vellomar::records::detail

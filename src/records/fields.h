#pragma once

// The one mechanism behind every record reader and writer (internal to src/records).
//
// Each record declares its fields once, in schema.h: key, member and what an absent key means.
// From that declaration this header derives
// - reading from two sources with the same rules (a streaming text and a parsed value):
//   TextSource pulls tokens from a JSON text in text order (members in the order they stand, a
//   repeated key refused before its value is read, unknown members skipped whole, positions in
//   the errors); ValueSource walks an already-parsed json::Value (members in ascending byte
//   order, no positions);
// - the object form and the array form of every record;
// - the compact and the indented text and the json::Value of every record. The compact text is
//   written in two runs of the same code over a sink: one counts its bytes, the other fills a
//   buffer of exactly that size (a get_gallery answer runs to megabytes).
//
// The value rules of each field type live in one Codec per C++ type; a record type is itself a
// field type (Codec's primary template), so records nest.

#include "json/reader.h"
#include "json/writer.h"
#include "records/values.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vellomar::records::detail {

using json::Error;
template <class T>
using Result = std::expected<T, Error>;

// ---- texts shared with values.cpp -------------------------------------------------------------

std::string describe_number(std::string_view text, bool integer);
std::string describe_string(std::string_view text);
std::string invalid_type_message(std::string_view found, std::string_view expected);

// ---- declarations ----------------------------------------------------------------------------

// What reading does when a field's key is absent from the object form (and, for Default, when
// its element is missing at the end of the array form).
enum class Absent {
    Error,    // "missing field `key`"; the element is required in the array form
    None,     // std::nullopt; the element is still required in the array form
    Default,  // the member's default value; the element may be missing in the array form
};

template <class Record, class T>
struct Field {
    std::string_view key;
    T Record::*member;
    Absent absent;
};

// Writes the members of another record in place (GalleryWithPictures carries Gallery's fields).
// Write-only.
template <class Record, class Inner>
struct Flatten {
    Inner Record::*member;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view key, T Record::*member, Absent absent)
{
    // Evaluated at compile time (the declarations are constexpr), so a wrong declaration does
    // not compile.
    if (absent == Absent::None && !is_optional<T>)
        throw "Absent::None needs a std::optional member";
    for (char c : key)
        if (c < 0x20 || c == '"' || c == '\\')
            throw "keys are written unescaped";
    return {key, member, absent};
}

template <class Record, class Inner>
constexpr Flatten<Record, Inner> flatten(Inner Record::*member)
{
    return {member};
}

// Specialised in schema.h for every record: `static constexpr std::string_view name` and
// `static constexpr std::tuple fields`.
template <class Record>
struct Describe;

template <class Tuple, class F>
constexpr void for_each_field(const Tuple& fields, F&& f)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::get<I>(fields), I), ...);
    }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class Record>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Describe<Record>::fields)>>;

template <class Record>
std::string struct_expectation()
{
    return "struct " + std::string(Describe<Record>::name);
}

template <class Record>
std::string struct_length_expectation()
{
    constexpr std::size_t n = field_count<Record>;
    return "struct " + std::string(Describe<Record>::name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
}

// ---- sources ---------------------------------------------------------------------------------

enum class Kind { Null, Bool, Number, String, Array, Object, End, Other };

// A JSON text, read token by token with json::Reader. The cursors follow serde_json's map and
// sequence access: a comma before every member but the first, "trailing comma" for a comma
// before the closing bracket, and the closing bracket taken by end_object / end_array.
class TextSource {
public:
    explicit TextSource(std::string_view text) : m_reader(text) {}

    json::Reader& reader() { return m_reader; }

    Kind kind()
    {
        auto c = m_reader.peek();
        if (!c)
            return Kind::End;
        switch (*c) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '[': return Kind::Array;
        case '{': return Kind::Object;
        default: return (*c == '-' || (*c >= '0' && *c <= '9')) ? Kind::Number : Kind::Other;
        }
    }

    Result<void> string(std::string& out) { return m_reader.read_string(out); }
    Result<bool> boolean() { return m_reader.read_bool(); }
    Result<void> null() { return m_reader.read_null(); }
    Result<json::NumberToken> number() { return m_reader.read_number(); }

    // An error at the last byte read (after the value that caused it).
    Error error(std::string message) const { return m_reader.error_here(std::move(message)); }

    // The value that stands next is read to describe it (a scalar), or named by its bracket.
    Error invalid_type(std::string_view expected)
    {
        std::string found;
        switch (kind()) {
        case Kind::End: return m_reader.error_at_next(std::string(json::messages::eof_value));
        case Kind::Other: return m_reader.error_expected_value();
        case Kind::Null:
            if (auto r = null(); !r)
                return r.error();
            found = "null";
            break;
        case Kind::Bool: {
            auto b = boolean();
            if (!b)
                return b.error();
            found = *b ? "boolean `true`" : "boolean `false`";
            break;
        }
        case Kind::Number: {
            auto n = number();
            if (!n)
                return n.error();
            found = describe_number(n->text, n->integer);
            break;
        }
        case Kind::String: {
            std::string s;
            if (auto r = string(s); !r)
                return r.error();
            found = describe_string(s);
            break;
        }
        case Kind::Array: found = "sequence"; break;
        case Kind::Object: found = "map"; break;
        }
        return error(invalid_type_message(found, expected));
    }

    struct Cursor {
        bool first = true;
        char close;
    };

    Cursor begin_object()
    {
        m_reader.advance();
        return Cursor{true, '}'};
    }
    Cursor begin_array()
    {
        m_reader.advance();
        return Cursor{true, ']'};
    }

    // The next member's key, or false at the closing brace (left for end_object).
    Result<bool> next_key(Cursor& cursor, std::string_view& key)
    {
        namespace m = json::messages;
        auto c = m_reader.peek();
        if (c == '}')
            return false;
        if (c == ',' && !cursor.first) {
            m_reader.advance();
            c = m_reader.peek();
        } else if (c) {
            if (!cursor.first)
                return std::unexpected(m_reader.error_at_next(std::string(m::expected_object_comma_or_end)));
            cursor.first = false;
        } else {
            return std::unexpected(m_reader.error_at_next(std::string(m::eof_object)));
        }
        if (!c)
            return std::unexpected(m_reader.error_at_next(std::string(m::eof_value)));
        if (*c == '}')
            return std::unexpected(m_reader.error_at_next(std::string(m::trailing_comma)));
        if (*c != '"')
            return std::unexpected(m_reader.error_at_next(std::string(m::key_must_be_a_string)));
        if (auto r = m_reader.read_string(m_key); !r)
            return std::unexpected(r.error());
        key = m_key;
        return true;
    }

    template <class F>
    Result<void> member(Cursor&, F&& read)
    {
        if (auto r = colon(); !r)
            return r;
        return read(*this);
    }

    Result<void> skip_member(Cursor&)
    {
        if (auto r = colon(); !r)
            return r;
        return m_reader.skip_value();
    }

    Result<void> end_object(Cursor&)
    {
        namespace m = json::messages;
        auto c = m_reader.peek();
        if (c == '}') {
            m_reader.advance();
            return {};
        }
        if (c == ',')
            return std::unexpected(m_reader.error_at_next(std::string(m::trailing_comma)));
        if (c)
            return std::unexpected(m_reader.error_at_next(std::string(m::trailing_characters)));
        return std::unexpected(m_reader.error_at_next(std::string(m::eof_object)));
    }

    // Whether another element follows; false at the closing bracket (left for end_array).
    Result<bool> next_element(Cursor& cursor)
    {
        namespace m = json::messages;
        auto c = m_reader.peek();
        if (c == ']')
            return false;
        if (c == ',' && !cursor.first) {
            m_reader.advance();
            c = m_reader.peek();
        } else if (c) {
            if (!cursor.first)
                return std::unexpected(m_reader.error_at_next(std::string(m::expected_list_comma_or_end)));
            cursor.first = false;
        } else {
            return std::unexpected(m_reader.error_at_next(std::string(m::eof_list)));
        }
        if (!c)
            return std::unexpected(m_reader.error_at_next(std::string(m::eof_value)));
        if (*c == ']')
            return std::unexpected(m_reader.error_at_next(std::string(m::trailing_comma)));
        return true;
    }

    template <class F>
    Result<void> element(Cursor&, F&& read)
    {
        return read(*this);
    }

    // After the elements a record or list takes: the closing bracket, else "trailing comma"
    // (a comma directly before it) or "trailing characters".
    Result<void> end_array(Cursor&)
    {
        namespace m = json::messages;
        auto c = m_reader.peek();
        if (c == ']') {
            m_reader.advance();
            return {};
        }
        if (c == ',') {
            m_reader.advance();
            if (m_reader.peek() == ']')
                return std::unexpected(m_reader.error_at_next(std::string(m::trailing_comma)));
            return std::unexpected(m_reader.error_at_next(std::string(m::trailing_characters)));
        }
        if (c)
            return std::unexpected(m_reader.error_at_next(std::string(m::trailing_characters)));
        return std::unexpected(m_reader.error_at_next(std::string(m::eof_list)));
    }

    // An error of the record as a whole (missing or repeated field, short array): it names the
    // closing bracket when that stands next, else the last byte read.
    Error struct_error(Cursor& cursor, std::string message)
    {
        if (m_reader.peek() == cursor.close)
            m_reader.advance();
        return error(std::move(message));
    }

private:
    Result<void> colon()
    {
        auto c = m_reader.peek();
        if (c == ':') {
            m_reader.advance();
            return {};
        }
        if (c)
            return std::unexpected(m_reader.error_at_next(std::string(json::messages::expected_colon)));
        return std::unexpected(m_reader.error_at_next(std::string(json::messages::eof_object)));
    }

    json::Reader m_reader;
    std::string m_key;
};

// A parsed json::Value. Errors carry no position.
class ValueSource {
public:
    explicit ValueSource(const json::Value& value) : m_value(&value) {}

    Kind kind() const
    {
        switch (m_value->kind()) {
        case json::Value::Kind::Null: return Kind::Null;
        case json::Value::Kind::Bool: return Kind::Bool;
        case json::Value::Kind::Number: return Kind::Number;
        case json::Value::Kind::String: return Kind::String;
        case json::Value::Kind::Array: return Kind::Array;
        case json::Value::Kind::Object: return Kind::Object;
        }
        return Kind::Other;
    }

    Result<void> string(std::string& out)
    {
        out = m_value->as_string();
        return {};
    }
    Result<bool> boolean() { return m_value->as_bool(); }
    Result<void> null() { return {}; }
    Result<json::NumberToken> number()
    {
        const json::Number& n = m_value->as_number();
        return json::NumberToken{n.text, n.integer};
    }

    Error error(std::string message) const { return Error{std::move(message), 0}; }
    Error invalid_type(std::string_view expected) const { return error(records::invalid_type(*m_value, expected)); }

    struct ObjectCursor {
        json::Object::const_iterator at, end;
    };
    struct ArrayCursor {
        const json::Array* array;
        std::size_t index = 0;
    };

    ObjectCursor begin_object() const { return {m_value->as_object().begin(), m_value->as_object().end()}; }
    ArrayCursor begin_array() const { return {&m_value->as_array(), 0}; }

    Result<bool> next_key(ObjectCursor& cursor, std::string_view& key) const
    {
        if (cursor.at == cursor.end)
            return false;
        key = cursor.at->first;
        return true;
    }
    template <class F>
    Result<void> member(ObjectCursor& cursor, F&& read) const
    {
        ValueSource inner(cursor.at->second);
        ++cursor.at;
        return read(inner);
    }
    Result<void> skip_member(ObjectCursor& cursor) const
    {
        ++cursor.at;
        return {};
    }
    Result<void> end_object(ObjectCursor&) const { return {}; }

    Result<bool> next_element(ArrayCursor& cursor) const { return cursor.index < cursor.array->size(); }
    template <class F>
    Result<void> element(ArrayCursor& cursor, F&& read) const
    {
        ValueSource inner((*cursor.array)[cursor.index]);
        ++cursor.index;
        return read(inner);
    }
    // Elements left over: "invalid length n, expected fewer elements in array".
    Result<void> end_array(ArrayCursor& cursor) const
    {
        if (cursor.index < cursor.array->size())
            return std::unexpected(error(invalid_length(cursor.array->size(), "fewer elements in array")));
        return {};
    }

    template <class Cursor>
    Error struct_error(Cursor&, std::string message) const
    {
        return error(std::move(message));
    }

private:
    const json::Value* m_value;
};

// ---- compact sinks -----------------------------------------------------------------------------

// Counts the bytes of a compact text, and notes whether any string needs an escape.
class SizeSink {
public:
    void raw(char) { ++m_size; }
    void raw(std::string_view text) { m_size += text.size(); }
    void quoted(std::string_view text)
    {
        const std::size_t size = json::quoted_size(text);
        m_escapes = m_escapes || size != text.size() + 2;
        m_size += size;
    }
    void number(double value)
    {
        char buffer[json::max_double_size];
        m_size += static_cast<std::size_t>(json::put_double(buffer, value) - buffer);
    }
    void integer(std::int32_t value)
    {
        char buffer[16];
        m_size += static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer);
    }
    std::size_t size() const { return m_size; }
    bool escapes() const { return m_escapes; }

private:
    std::size_t m_size = 0;
    bool m_escapes = false;
};

// Writes the same bytes into a buffer that SizeSink has sized. When the count found no string
// with an escape, the strings are copied without looking at them again.
class BufferSink {
public:
    BufferSink(char* at, bool escapes) : m_at(at), m_escapes(escapes) {}
    void raw(char c) { *m_at++ = c; }
    void raw(std::string_view text)
    {
        std::memcpy(m_at, text.data(), text.size());
        m_at += text.size();
    }
    void quoted(std::string_view text)
    {
        if (m_escapes) {
            m_at = json::put_quoted(m_at, text);
            return;
        }
        raw('"');
        raw(text);
        raw('"');
    }
    void number(double value) { m_at = json::put_double(m_at, value); }
    void integer(std::int32_t value) { m_at = std::to_chars(m_at, m_at + 16, value).ptr; }
    char* at() const { return m_at; }

private:
    char* m_at;
    bool m_escapes;
};

// ---- codecs ------------------------------------------------------------------------------------

// The primary template: a record, read and written through its declaration.
template <class T>
struct Codec;

template <class Record, class Src>
Result<void> read_record(Src& src, Record& out);
template <class Record, class Sink>
void write_record(Sink& out, const Record& record);
template <class Record>
void write_record_pretty(std::string& out, const Record& record, std::size_t level);
template <class Record>
json::Value record_to_value(const Record& record);

template <class T>
struct Codec {
    template <class Src>
    static Result<void> read(Src& src, T& out) { return read_record(src, out); }
    template <class Sink>
    static void compact(Sink& out, const T& value) { write_record(out, value); }
    static void write_pretty(std::string& out, const T& value, std::size_t level)
    {
        write_record_pretty(out, value, level);
    }
    static json::Value to_value(const T& value) { return record_to_value(value); }
};

template <>
struct Codec<std::string> {
    template <class Src>
    static Result<void> read(Src& src, std::string& out)
    {
        if (src.kind() != Kind::String)
            return std::unexpected(src.invalid_type("a string"));
        return src.string(out);
    }
    template <class Sink>
    static void compact(Sink& out, const std::string& value) { out.quoted(value); }
    static void write_pretty(std::string& out, const std::string& value, std::size_t) { json::append_quoted(out, value); }
    static json::Value to_value(const std::string& value) { return json::Value(value); }
};

template <>
struct Codec<bool> {
    template <class Src>
    static Result<void> read(Src& src, bool& out)
    {
        if (src.kind() != Kind::Bool)
            return std::unexpected(src.invalid_type("a boolean"));
        auto b = src.boolean();
        if (!b)
            return std::unexpected(b.error());
        out = *b;
        return {};
    }
    template <class Sink>
    static void compact(Sink& out, bool value) { out.raw(value ? std::string_view("true") : std::string_view("false")); }
    static void write_pretty(std::string& out, bool value, std::size_t) { out += value ? "true" : "false"; }
    static json::Value to_value(bool value) { return json::Value(value); }
};

// Only a number written as an integer, within the range.
template <>
struct Codec<std::int32_t> {
    template <class Src>
    static Result<void> read(Src& src, std::int32_t& out)
    {
        if (src.kind() != Kind::Number)
            return std::unexpected(src.invalid_type("i32"));
        auto n = src.number();
        if (!n)
            return std::unexpected(n.error());
        if (!n->integer)
            return std::unexpected(src.error(invalid_type_message(describe_number(n->text, false), "i32")));
        const char* first = n->text.data();
        const char* last = first + n->text.size();
        auto [end, ec] = std::from_chars(first, last, out);
        if (ec != std::errc() || end != last)
            return std::unexpected(src.error("invalid value: " + describe_number(n->text, true) + ", expected i32"));
        return {};
    }
    template <class Sink>
    static void compact(Sink& out, std::int32_t value) { out.integer(value); }
    static void write_pretty(std::string& out, std::int32_t value, std::size_t)
    {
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
    static Result<void> read(Src& src, double& out)
    {
        if (src.kind() != Kind::Number)
            return std::unexpected(src.invalid_type("f64"));
        auto n = src.number();
        if (!n)
            return std::unexpected(n.error());
        out = json::to_double(n->text);
        return {};
    }
    template <class Sink>
    static void compact(Sink& out, double value) { out.number(value); }
    static void write_pretty(std::string& out, double value, std::size_t) { json::append_double(out, value); }
    static json::Value to_value(double value) { return json::Value::number(value); }
};

// null is none; anything else is read as the inner type, with its expectation.
template <class T>
struct Codec<std::optional<T>> {
    template <class Src>
    static Result<void> read(Src& src, std::optional<T>& out)
    {
        if (src.kind() == Kind::Null) {
            out.reset();
            return src.null();
        }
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
        return value ? Codec<T>::to_value(*value) : json::Value();
    }
};

// A JSON array whose elements are all read as T.
template <class T>
struct Codec<std::vector<T>> {
    template <class Src>
    static Result<void> read(Src& src, std::vector<T>& out)
    {
        if (src.kind() != Kind::Array)
            return std::unexpected(src.invalid_type("a sequence"));
        out.clear();
        auto cursor = src.begin_array();
        for (;;) {
            auto more = src.next_element(cursor);
            if (!more)
                return std::unexpected(more.error());
            if (!*more)
                break;
            T& element = out.emplace_back();
            auto r = src.element(cursor, [&](auto& inner) { return Codec<T>::read(inner, element); });
            if (!r)
                return r;
        }
        return src.end_array(cursor);
    }
    template <class Sink>
    static void compact(Sink& out, const std::vector<T>& values)
    {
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
    // Empty: the two brackets; otherwise one element per line, one level deeper.
    static void write_pretty(std::string& out, const std::vector<T>& values, std::size_t level)
    {
        if (values.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const T& value : values) {
            if (!first)
                out += ',';
            first = false;
            json::append_newline_indent(out, level + 1);
            Codec<T>::write_pretty(out, value, level + 1);
        }
        json::append_newline_indent(out, level);
        out += ']';
    }
    static json::Value to_value(const std::vector<T>& values)
    {
        json::Array array;
        array.reserve(values.size());
        for (const T& value : values)
            array.push_back(Codec<T>::to_value(value));
        return json::Value(std::move(array));
    }
};

// ---- records -------------------------------------------------------------------------------

// The object form: members in source order; the first absent required key in declaration
// order only once the closing brace is reached.
template <class Record, class Src>
Result<void> read_object_form(Src& src, Record& out)
{
    constexpr auto& fields = Describe<Record>::fields;
    constexpr std::size_t n = field_count<Record>;
    std::array<bool, n> seen{};
    auto cursor = src.begin_object();
    std::string_view key;
    for (;;) {
        auto more = src.next_key(cursor, key);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        std::size_t index = n;
        for_each_field(fields, [&](const auto& f, std::size_t i) {
            if (index == n && f.key == key)
                index = i;
        });
        if (index == n) {
            if (auto r = src.skip_member(cursor); !r)
                return r;
            continue;
        }
        if (seen[index])
            return std::unexpected(src.struct_error(cursor, duplicate_field(key)));
        seen[index] = true;
        Result<void> result;
        for_each_field(fields, [&](const auto& f, std::size_t i) {
            if (i != index)
                return;
            using T = std::remove_cvref_t<decltype(out.*(f.member))>;
            result = src.member(cursor, [&](auto& inner) { return Codec<T>::read(inner, out.*(f.member)); });
        });
        if (!result)
            return result;
    }
    if (auto r = src.end_object(cursor); !r)
        return r;
    Result<void> missing;
    for_each_field(fields, [&](const auto& f, std::size_t i) {
        if (missing && !seen[i] && f.absent == Absent::Error)
            missing = std::unexpected(src.error(missing_field(f.key)));
    });
    return missing;
}

// The array form: the field values by position; a Default field may be missing at the end.
template <class Record, class Src>
Result<void> read_array_form(Src& src, Record& out)
{
    constexpr auto& fields = Describe<Record>::fields;
    auto cursor = src.begin_array();
    Result<void> result;
    for_each_field(fields, [&](const auto& f, std::size_t i) {
        if (!result)
            return;
        auto more = src.next_element(cursor);
        if (!more) {
            result = std::unexpected(more.error());
            return;
        }
        if (!*more) {
            if (f.absent != Absent::Default)
                result = std::unexpected(src.struct_error(cursor, invalid_length(i, struct_length_expectation<Record>())));
            return;
        }
        using T = std::remove_cvref_t<decltype(out.*(f.member))>;
        result = src.element(cursor, [&](auto& inner) { return Codec<T>::read(inner, out.*(f.member)); });
    });
    if (!result)
        return result;
    return src.end_array(cursor);
}

template <class Record, class Src>
Result<void> read_record(Src& src, Record& out)
{
    switch (src.kind()) {
    case Kind::Object: return read_object_form(src, out);
    case Kind::Array: return read_array_form(src, out);
    default: return std::unexpected(src.invalid_type(struct_expectation<Record>()));
    }
}

// Keys are plain ASCII names and need no escaping. Inlined so that each key is a constant of the
// record's writer (a fixed-size copy, and a size the counting run adds up at compile time).
template <class Record, class T, class Sink>
[[gnu::always_inline]] inline void write_member(Sink& out, bool& first, const Record& record, const Field<Record, T>& f)
{
    if (!first)
        out.raw(',');
    first = false;
    out.raw('"');
    out.raw(f.key);
    out.raw(std::string_view("\":"));
    Codec<T>::compact(out, record.*(f.member));
}

template <class Record, class Inner, class Sink>
void write_member(Sink& out, bool& first, const Record& record, const Flatten<Record, Inner>& f)
{
    for_each_field(Describe<Inner>::fields,
                   [&](const auto& inner, std::size_t) { write_member(out, first, record.*(f.member), inner); });
}

template <class Record, class Sink>
void write_record(Sink& out, const Record& record)
{
    out.raw('{');
    bool first = true;
    for_each_field(Describe<Record>::fields, [&](const auto& f, std::size_t) { write_member(out, first, record, f); });
    out.raw('}');
}

template <class Record, class T>
void write_member_pretty(std::string& out, bool& first, const Record& record, const Field<Record, T>& f,
                         std::size_t level)
{
    if (!first)
        out += ',';
    first = false;
    json::append_newline_indent(out, level + 1);
    out += '"';
    out += f.key;
    out += "\": ";
    Codec<T>::write_pretty(out, record.*(f.member), level + 1);
}

template <class Record, class Inner>
void write_member_pretty(std::string& out, bool& first, const Record& record, const Flatten<Record, Inner>& f,
                         std::size_t level)
{
    for_each_field(Describe<Inner>::fields, [&](const auto& inner, std::size_t) {
        write_member_pretty(out, first, record.*(f.member), inner, level);
    });
}

template <class Record>
void write_record_pretty(std::string& out, const Record& record, std::size_t level)
{
    out += '{';
    bool first = true;
    for_each_field(Describe<Record>::fields,
                   [&](const auto& f, std::size_t) { write_member_pretty(out, first, record, f, level); });
    if (first) {
        out += '}';
        return;
    }
    json::append_newline_indent(out, level);
    out += '}';
}

template <class Record, class T>
void add_member(json::Object& object, const Record& record, const Field<Record, T>& f)
{
    object.insert_or_assign(std::string(f.key), Codec<T>::to_value(record.*(f.member)));
}

template <class Record, class Inner>
void add_member(json::Object& object, const Record& record, const Flatten<Record, Inner>& f)
{
    for_each_field(Describe<Inner>::fields,
                   [&](const auto& inner, std::size_t) { add_member(object, record.*(f.member), inner); });
}

template <class Record>
json::Value record_to_value(const Record& record)
{
    json::Object object;
    for_each_field(Describe<Record>::fields, [&](const auto& f, std::size_t) { add_member(object, record, f); });
    return json::Value(std::move(object));
}

// ---- front ends ------------------------------------------------------------------------------

// Reads a T from a parsed value; the error text has no position.
template <class T>
std::expected<T, std::string> from_value(const json::Value& value)
{
    ValueSource src(value);
    T out{};
    if (auto r = Codec<T>::read(src, out); !r)
        return std::unexpected(std::move(r.error().message));
    return out;
}

// Reads a T from a whole text: the value, then nothing but whitespace. Errors end with
// " at line L column C".
template <class T>
std::expected<T, std::string> from_text(std::string_view text)
{
    TextSource src(text);
    T out{};
    if (auto r = Codec<T>::read(src, out); !r)
        return std::unexpected(json::format_error(text, r.error()));
    if (src.reader().peek())
        return std::unexpected(json::format_error(
            text, src.reader().error_at_next(std::string(json::messages::trailing_characters))));
    return out;
}

// Counts the text, then writes it into a string of exactly that size.
template <class T>
std::string to_compact(const T& value)
{
    SizeSink counted;
    Codec<T>::compact(counted, value);
    std::string out;
    out.resize_and_overwrite(counted.size(), [&](char* text, std::size_t size) {
        BufferSink written(text, counted.escapes());
        Codec<T>::compact(written, value);
        // Both runs take the same path through the same code; a difference would be a fault here.
        if (written.at() != text + size)
            std::abort();
        return size;
    });
    return out;
}

template <class T>
std::string to_pretty(const T& value)
{
    std::string out;
    Codec<T>::write_pretty(out, value, 0);
    return out;
}

template <class T>
json::Value to_value(const T& value)
{
    return Codec<T>::to_value(value);
}

}  // namespace vellomar::records::detail

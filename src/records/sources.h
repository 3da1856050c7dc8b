#pragma once

// The two sources a record is read from, with one interface (internal to src/records):
// - TextSource pulls tokens from a JSON text in text order: members in the order they stand, a
//   repeated key refused before its value is read, unknown members skipped whole, positions in
//   the errors. Its arrays and objects are walked with json::Reader's cursors.
// - ValueSource walks an already-parsed json::Value: members in ascending byte order, no
//   positions.
//
// Both give kind() (what the next value is), the scalar reads, begin/next/end for arrays and
// objects, member/element (read one with a function of the source), and the errors.

#include "base/result.h"
#include "json/reader.h"
#include "json/value.h"
#include "records/error_texts.h"
#include "records/values.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vellomar::records::detail {

using json::Error;
using json::Token;

// A JSON text, read token by token with json::Reader: its cursors take the commas, keys, colons
// and closing brackets, so a record's text has the same grammar and fault texts as parse(), but
// for the one choice begin_object makes below.
class TextSource {
public:
    explicit TextSource(json::Reader& reader) : m_reader(reader) {}

    Token kind() { return m_reader.peek_token(); }

    Result<void, Error> string(std::string& out) { return m_reader.read_string(out); }
    Result<bool, Error> boolean() { return m_reader.read_bool(); }
    Result<void, Error> null() { return m_reader.read_null(); }
    Result<json::NumberToken, Error> number() { return m_reader.read_number(); }

    // An error at the last byte read (after the value that caused it).
    Error error(std::string message) const { return m_reader.error_here(std::move(message)); }

    // The value that stands next is read to describe it (a scalar), or named by its bracket.
    Error invalid_type(std::string_view expected)
    {
        auto found = describe_next();
        if (!found)
            return std::move(found.error());
        return error(invalid_type_message(*found, expected));
    }

    using Cursor = json::Cursor;

    // A record's object form says "EOF while parsing a value" where a key should follow a comma.
    Cursor begin_object() { return m_reader.begin_object(json::EndAfterComma::EofValue); }
    Cursor begin_array() { return m_reader.begin_array(); }

    // The next member's key, or false at the closing brace (left for end_object).
    Result<bool, Error> next_key(Cursor& cursor, std::string_view& key)
    {
        bool more = TRY(m_reader.next_key(cursor, &m_key));
        key = m_key;
        return more;
    }

    template <class F>
    Result<void, Error> member(Cursor&, F&& read)
    {
        TRY(m_reader.colon());
        return read(*this);
    }

    Result<void, Error> skip_member(Cursor&)
    {
        TRY(m_reader.colon());
        return m_reader.skip_value();
    }

    Result<void, Error> end_object(Cursor& cursor) { return m_reader.end(cursor); }

    // Whether another element follows; false at the closing bracket (left for end_array).
    Result<bool, Error> next_element(Cursor& cursor) { return m_reader.next_element(cursor); }

    template <class F>
    Result<void, Error> element(Cursor&, F&& read)
    {
        return read(*this);
    }

    // After the elements a record or list takes: the closing bracket, else "trailing comma"
    // (a comma directly before it) or "trailing characters".
    Result<void, Error> end_array(Cursor& cursor) { return m_reader.end(cursor); }

    // An error of the record as a whole (missing or repeated field, short array): it names the
    // closing bracket when that stands next, else the last byte read.
    Error struct_error(Cursor& cursor, std::string message)
    {
        if (m_reader.peek() == cursor.close)
            m_reader.advance();
        return error(std::move(message));
    }

private:
    // The found part for the value that stands next; a scalar is read for it.
    Result<std::string, Error> describe_next()
    {
        switch (kind()) {
        case Token::End: return std::unexpected(m_reader.error_at_next(std::string(json::messages::eof_value)));
        case Token::Other: return std::unexpected(m_reader.error_expected_value());
        case Token::Null: TRY(null()); return std::string("null");
        case Token::Bool: return std::string(TRY(boolean()) ? "boolean `true`" : "boolean `false`");
        case Token::Number: {
            json::NumberToken n = TRY(number());
            return describe_number(n.text, n.integer);
        }
        case Token::String: {
            std::string s;
            TRY(string(s));
            return describe_string(s);
        }
        case Token::Array: return std::string("sequence");
        case Token::Object: return std::string("map");
        }
        return std::string();
    }

    json::Reader& m_reader;
    std::string m_key;
};

// A parsed json::Value. Errors carry no position.
class ValueSource {
public:
    explicit ValueSource(const json::Value& value) : m_value(&value) {}

    // The token the value's text would begin with.
    Token kind() const
    {
        switch (m_value->kind()) {
        case json::Value::Kind::Null: return Token::Null;
        case json::Value::Kind::Bool: return Token::Bool;
        case json::Value::Kind::Number: return Token::Number;
        case json::Value::Kind::String: return Token::String;
        case json::Value::Kind::Array: return Token::Array;
        case json::Value::Kind::Object: return Token::Object;
        }
        return Token::Other;
    }

    Result<void, Error> string(std::string& out)
    {
        out = m_value->as_string();
        return {};
    }
    Result<bool, Error> boolean() { return m_value->as_bool(); }
    Result<void, Error> null() { return {}; }
    Result<json::NumberToken, Error> number()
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

    Result<bool, Error> next_key(ObjectCursor& cursor, std::string_view& key) const
    {
        if (cursor.at == cursor.end)
            return false;
        key = cursor.at->first;
        return true;
    }
    template <class F>
    Result<void, Error> member(ObjectCursor& cursor, F&& read) const
    {
        ValueSource inner(cursor.at->second);
        ++cursor.at;
        return read(inner);
    }
    Result<void, Error> skip_member(ObjectCursor& cursor) const
    {
        ++cursor.at;
        return {};
    }
    Result<void, Error> end_object(ObjectCursor&) const { return {}; }

    Result<bool, Error> next_element(ArrayCursor& cursor) const { return cursor.index < cursor.array->size(); }
    template <class F>
    Result<void, Error> element(ArrayCursor& cursor, F&& read) const
    {
        ValueSource inner((*cursor.array)[cursor.index]);
        ++cursor.index;
        return read(inner);
    }
    // Elements left over: "invalid length n, expected fewer elements in array".
    Result<void, Error> end_array(ArrayCursor& cursor) const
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

}  // namespace vellomar::records::detail

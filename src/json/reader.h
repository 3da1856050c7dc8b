#pragma once

// The strict JSON reader: RFC 8259 over UTF-8 text, nothing more and nothing less.
//
// Two ways in:
// - parse() reads a whole text into a Value (for command arguments and the settings store).
// - Reader is a pull reader over the same grammar, for callers that need to react to each
//   token in text order (the Gallery record reads metadata.json this way, so that it can refuse
//   a repeated key before its value is read and report the first faulty member first).
//
// The structure of arrays and objects (brackets, commas, keys and colons) is read in one place,
// the Reader's cursor functions; parse(), skip_value() and the record readers all walk through
// them, so they agree on what a text is and on what its faults are called.
//
// Errors are "<message> at line L column C". Lines and columns count from 1; the column counts
// bytes within the line. A syntax error points at the byte that is wrong (the last byte of the
// text when the text ended too early); any other error points at the last byte read.

#include "base/result.h"
#include "json/value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vellomar::json {

// Nesting deeper than this many arrays and objects is refused by parse(), so that no text can
// exhaust the stack: "nesting deeper than 128 levels".
inline constexpr std::size_t max_depth = 128;

enum class DuplicateKeys {
    // The last member with a key replaces the earlier ones (the command arguments' choice).
    LastWins,
    // A repeated key is an error: "duplicate field `key`" (texts read for a record).
    Refuse,
};

struct ParseOptions {
    DuplicateKeys duplicate_keys = DuplicateKeys::LastWins;
};

// Reads one JSON text: optional whitespace, one value, optional whitespace. A byte-order mark,
// comments, trailing commas, single quotes, raw control characters in strings, invalid UTF-8,
// lone surrogate escapes and numbers whose magnitude is too large for a double are refused.
Result<Value> parse(std::string_view text, ParseOptions options = {});

// Line and column (from 1) of the byte just before offset `end` (a line feed counts as the last
// byte of the line it ends); line 1 column 0 for offset 0.
struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
};
Position position_before(std::string_view text, std::size_t end);

// An error of the pull reader: its message and the offset just after the byte it names.
struct Error {
    std::string message;
    std::size_t end = 0;
};
// "<message> at line L column C".
std::string format_error(std::string_view text, const Error& error);

// A number token as written: its text (pointing into the reader's input) and whether that text
// is an integer (optional minus, digits, no fraction, no exponent).
struct NumberToken {
    std::string_view text;
    bool integer = false;
};

// What the next value is, told by its first byte: End at the end of the text, Other for a byte
// that begins no value.
enum class Token { Null, Bool, Number, String, Array, Object, End, Other };

// What a cursor reports when the text ends just after a comma. In an array that is always the
// value it waits for; in an object parse() and skip_value() speak of the object, the record
// readers of the value (the key) they wait for.
enum class EndAfterComma : unsigned char { EofObject, EofValue };

// Where a walk through one array or object stands: the bracket that closes it, and whether an
// element or member has been read yet.
struct Cursor {
    char close = ']';
    bool first = true;
    EndAfterComma end_after_comma = EndAfterComma::EofValue;
};

// The pull reader. Each read_* function expects the reader to stand on the first byte of what
// it reads (after peek); on success it stands just after it.
//
// An array or an object is walked with a cursor:
//
//     Cursor cursor = reader.begin_array();
//     while (TRY(reader.next_element(cursor)))
//         ... read one value ...
//     TRY(reader.end(cursor));
//
// and for an object `while (TRY(reader.next_key(cursor, &key))) { TRY(reader.colon()); ... }`.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::string_view text() const { return m_text; }
    std::size_t offset() const { return m_pos; }
    bool at_end() const { return m_pos >= m_text.size(); }

    // Skips blanks, tabs, line feeds and carriage returns; gives the next byte, or nothing at
    // the end of the text.
    std::optional<char> peek()
    {
        while (m_pos < m_text.size() && is_whitespace(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size())
            return std::nullopt;
        return m_text[m_pos];
    }
    // Skips whitespace like peek and tells what the next value is.
    Token peek_token()
    {
        auto c = peek();
        if (!c)
            return Token::End;
        switch (*c) {
        case 'n': return Token::Null;
        case 't':
        case 'f': return Token::Bool;
        case '"': return Token::String;
        case '[': return Token::Array;
        case '{': return Token::Object;
        default: return (*c == '-' || (*c >= '0' && *c <= '9')) ? Token::Number : Token::Other;
        }
    }
    void advance() { ++m_pos; }

    // A string token, unescaped and checked to be UTF-8. `into` is cleared first.
    Result<void, Error> read_string(std::string& into);
    // A number token, refused with "number out of range" when its magnitude is too large for a
    // double (a number that is too small reads as zero).
    Result<NumberToken, Error> read_number();
    // true, false or null.
    Result<bool, Error> read_bool();
    Result<void, Error> read_null();
    // Any one value, nested to any depth, checked and dropped; uses no recursion. Numbers are
    // checked against the grammar only, not against the range of a double.
    Result<void, Error> skip_value();
    // Any one value into a Value; refuses nesting deeper than max_depth levels (counting from
    // `depth`, the number of arrays and objects that already enclose it).
    Result<Value, Error> read_value(ParseOptions options = {}, std::size_t depth = 0);

    // Steps into the array or object whose bracket stands next.
    Cursor begin_array();
    Cursor begin_object(EndAfterComma end_after_comma = EndAfterComma::EofObject);
    // Whether another element follows, stepping over the comma before it; false at the closing
    // bracket, which is left for end(). (On an object's cursor: whether another member follows.)
    Result<bool, Error> next_element(Cursor& cursor);
    // Whether another member follows: steps over the comma before it and reads its key into
    // `key` (nullptr checks the key and drops it); false at the closing brace, which is left for
    // end(). The reader then stands before the colon.
    Result<bool, Error> next_key(Cursor& cursor, std::string* key);
    // The colon between a member's key and its value.
    Result<void, Error> colon();
    // The closing bracket of the cursor's array or object. A caller that takes a fixed number of
    // elements may call it early: a comma directly before the bracket is then "trailing comma",
    // anything else "trailing characters".
    Result<void, Error> end(const Cursor& cursor);
    // Nothing but whitespace up to the end of the text, else "trailing characters".
    Result<void, Error> end_of_text();

    // The error for a byte that begins no value: "expected value", or for a byte-order mark at
    // the start of the text "byte-order mark not allowed".
    Error error_expected_value() const;
    // An error that names the next byte (the last byte at the end of the text).
    Error error_at_next(std::string message) const;
    // An error that names the last byte read.
    Error error_here(std::string message) const;

private:
    static bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::unexpected<Error> fail_at_next(std::string_view message) const;
    std::unexpected<Error> fail_here(std::string_view message) const;
    // Names the last byte of the text.
    std::unexpected<Error> fail_at_end(std::string_view message) const;
    Result<void, Error> skip_scalar(Token token);
    Result<void, Error> read_literal(std::string_view word);
    Result<void, Error> scan_string(std::string* into);
    Result<void, Error> scan_number(bool& integer);

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Reads a whole text with `read` (given the Reader, it gives a Result<T, Error>): the value,
// then nothing but whitespace. Errors are "<message> at line L column C".
template <class Read>
auto read_whole_text(std::string_view text, Read&& read)
    -> Result<typename std::invoke_result_t<Read, Reader&>::value_type>
{
    Reader reader(text);
    auto value = read(reader);
    if (value) {
        if (auto end = reader.end_of_text(); !end)
            value = std::unexpected(std::move(end.error()));
    }
    if (!value)
        return failure(format_error(text, value.error()));
    return std::move(*value);
}

// The double nearest to a number token's text (RFC 8259 grammar): an infinity when the magnitude
// is too large for a double, a zero when it is too small. Independent of the C locale.
double to_double(std::string_view number_text);

// The messages of the reader, for callers that produce the same situations themselves.
namespace messages {
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view key_must_be_a_string = "key must be a string";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view invalid_utf8 = "invalid UTF-8";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view lone_trailing_surrogate = "lone trailing surrogate in hex escape";
inline constexpr std::string_view byte_order_mark = "byte-order mark not allowed";
inline constexpr std::string_view too_deep = "nesting deeper than 128 levels";
// "duplicate field `key`".
std::string duplicate_field(std::string_view key);
}  // namespace messages

}  // namespace vellomar::json

/*
 * Reads JSON text by byte offset. A Reader holds the text (m_text) and a position (m_pos), and
 * read_value builds Values recursively under a depth limit, while skip_value walks the same
 * grammar with an explicit stack and builds nothing. Arrays and objects go through a Cursor, which
 * needs a fixed order of calls: begin_array or begin_object, then next_element or next_key
 * (objects also call colon) before each value, then end once next_* returns false. Each Error
 * records a byte offset, which format_error turns into a line and column with position_before.
 * to_double lets out-of-range numbers be told apart as overflow, which is refused, or underflow,
 * which is accepted.
 */
#include "json/reader.h"

#include "json/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace vellomar::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Expects a scalar value: callers pass either a plain escape value or a surrogate pair already
// combined. For example, U+00E9 becomes 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string messages::duplicate_field(std::string_view key)
{
    std::string message = "duplicate field `";
    message += key;
    message += '`';
    return message;
}

// Any result other than out-of-range is returned as it is; a text from_chars rejects outright
// leaves `result` at 0.
double to_double(std::string_view text)
{
    double result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc::result_out_of_range)
        return result;
    // Out of range: decide between overflow and underflow from the decimal exponent of the
    // first significant digit. A text that is out of range has at least one non-zero digit.
    bool negative = !text.empty() && text.front() == '-';
    std::size_t i = negative ? 1 : 0;
    long long exponent = 0;  // of the first significant digit
    bool seen_significant = false;
    long long integer_digits = 0;
    // Leading zeros are skipped, and every digit from the first non-zero one counts as an integer
    // digit.
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (seen_significant || text[i] != '0') {
            seen_significant = true;
            ++integer_digits;
        }
    }
    if (seen_significant) {
        exponent = integer_digits - 1;
    }
    // In the fraction the first non-zero digit sets the exponent. For example, "0.0001" gives −4.
    if (i < text.size() && text[i] == '.') {
        ++i;
        long long position = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            --position;
            if (!seen_significant && text[i] != '0') {
                seen_significant = true;
                exponent = position;
            }
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exp_negative = text[i++] == '-';
        long long value = 0;
        for (; i < text.size() && is_digit(text[i]); ++i)
            if (value < 1'000'000'000'000LL)
                value = value * 10 + (text[i] - '0');
        exponent += exp_negative ? -value : value;
    }
    // For example, "1e400" has exponent 400 and gives infinity, while "0.0001e-400" has −404 and
    // gives 0. A negative text keeps its sign, giving −inf or −0.0.
    double magnitude = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

Position position_before(std::string_view text, std::size_t end)
{
    if (end > text.size())
        end = text.size();
    Position position;
    if (end == 0)
        return position;
    // The position of the byte at end - 1: a line feed is the last byte of its own line.
    std::size_t line_start = 0;
    // Stops before end − 1, so a line feed at end − 1 is counted on its own line. For example, in
    // "a\nbc", end 4 gives the line after the break and column 2, and end 2 gives the first line
    // and column 2.
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            line_start = i + 1;
        }
    }
    position.column = end - line_start;
    return position;
}

std::string format_error(std::string_view text, const Error& error)
{
    Position position = position_before(text, error.end);
    std::string out = error.message;
    out += " at line ";
    out += std::to_string(position.line);
    out += " column ";
    out += std::to_string(position.column);
    return out;
}

Error Reader::error_at_next(std::string message) const
{
    // Reports the byte at m_pos, the one that failed, by making it the last byte before `end`; the
    // cap keeps `end` within the text.
    return Error{std::move(message), std::min(m_pos + 1, m_text.size())};
}

Error Reader::error_expected_value() const
{
    // A UTF-8 byte order mark at the very start gets its own message instead of "expected value".
    if (m_pos == 0 && m_text.starts_with("\xEF\xBB\xBF"))
        return error_at_next(std::string(messages::byte_order_mark));
    return error_at_next(std::string(messages::expected_value));
}

// Reports the last byte consumed, the one before m_pos.
Error Reader::error_here(std::string message) const { return Error{std::move(message), m_pos}; }

std::unexpected<Error> Reader::fail_at_next(std::string_view message) const
{
    return std::unexpected(error_at_next(std::string(message)));
}

std::unexpected<Error> Reader::fail_here(std::string_view message) const
{
    return std::unexpected(error_here(std::string(message)));
}

std::unexpected<Error> Reader::fail_at_end(std::string_view message) const
{
    return std::unexpected(Error{std::string(message), m_text.size()});
}

Result<void, Error> Reader::read_literal(std::string_view word)
{
    // The first byte was peeked by the caller; each further byte must follow.
    ++m_pos;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (m_pos >= m_text.size())
            return fail_here(messages::eof_value);
        if (m_text[m_pos] != word[i])
            return fail_at_next(messages::expected_ident);
        ++m_pos;
    }
    return {};
}

Result<bool, Error> Reader::read_bool()
{
    // Any byte other than 't' selects "false".
    bool value = m_pos < m_text.size() && m_text[m_pos] == 't';
    TRY(read_literal(value ? "true" : "false"));
    return value;
}

Result<void, Error> Reader::read_null() { return read_literal("null"); }

Result<void, Error> Reader::read_string(std::string& into)
{
    into.clear();
    return scan_string(&into);
}

// With a null `into` the string is only validated. `run` marks the start of bytes not yet copied;
// valid multibyte UTF-8 stays inside the run and is copied as it stands.
Result<void, Error> Reader::scan_string(std::string* into)
{
    const std::size_t size = m_text.size();
    ++m_pos;  // the opening quotation mark
    std::size_t run = m_pos;
    auto flush = [&] {
        if (into)
            into->append(m_text.data() + run, m_pos - run);
    };
    for (;;) {
        // The plain bytes of a run are copied whole at its end.
        while (m_pos < size) {
            auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++m_pos;
        }
        if (m_pos >= size) {
            return fail_at_end(messages::eof_string);
        }
        auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            flush();
            ++m_pos;
            return {};
        }
        // Raw control bytes must be escaped in JSON strings.
        if (c < 0x20)
            return fail_at_next(messages::control_character);
        if (c >= 0x80) {
            std::size_t length = utf8_sequence_length(m_text.substr(m_pos));
            // A length of 0 marks an invalid sequence.
            if (length == 0)
                return fail_at_next(messages::invalid_utf8);
            m_pos += length;
            continue;
        }
        // A backslash escape.
        flush();
        ++m_pos;
        if (m_pos >= size)
            return fail_at_end(messages::eof_string);
        char e = m_text[m_pos];
        char plain = 0;
        switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return fail_at_next(messages::invalid_escape);
        }
        ++m_pos;
        if (plain) {
            if (into)
                *into += plain;
            run = m_pos;
            continue;
        }
        auto read_hex4 = [&]() -> Result<std::uint32_t, Error> {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                if (m_pos >= size)
                    return fail_at_end(messages::eof_string);
                int h = hex_value(m_text[m_pos]);
                if (h < 0)
                    return fail_at_next(messages::invalid_escape);
                value = value * 16 + static_cast<std::uint32_t>(h);
                ++m_pos;
            }
            return value;
        };
        std::uint32_t cp = TRY(read_hex4());
        // A low surrogate may only follow a high one.
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return fail_here(messages::lone_trailing_surrogate);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (m_pos + 1 >= size || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                // When the text ends right after the high surrogate, or after one more backslash,
                // it is an unterminated string rather than a lone surrogate.
                if (m_pos >= size || (m_text[m_pos] == '\\' && m_pos + 1 >= size))
                    return fail_at_end(messages::eof_string);
                return fail_at_next(messages::lone_leading_surrogate);
            }
            m_pos += 2;
            std::uint32_t second = TRY(read_hex4());
            if (second < 0xDC00 || second > 0xDFFF)
                return fail_here(messages::lone_leading_surrogate);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
        }
        if (into)
            append_utf8(*into, cp);
        run = m_pos;
    }
}

// Follows JSON's number grammar: an optional '-', then either a lone '0' or a run of digits, an
// optional fraction and an optional signed exponent, each of which needs at least one digit. The
// byte at m_pos must exist on entry. `integer` is false once a fraction or an exponent appears.
Result<void, Error> Reader::scan_number(bool& integer)
{
    const std::size_t size = m_text.size();
    integer = true;
    auto digits_required = [&]() -> Result<void, Error> {
        if (m_pos >= size)
            return fail_here(messages::eof_value);
        if (!is_digit(m_text[m_pos]))
            return fail_at_next(messages::invalid_number);
        while (m_pos < size && is_digit(m_text[m_pos]))
            ++m_pos;
        return {};
    };
    if (m_text[m_pos] == '-')
        ++m_pos;
    if (m_pos >= size)
        return fail_here(messages::eof_value);
    if (m_text[m_pos] == '0') {
        ++m_pos;
        // A leading zero followed by more digits, as in "01", is refused.
        if (m_pos < size && is_digit(m_text[m_pos]))
            return fail_at_next(messages::invalid_number);
    } else {
        TRY(digits_required());
    }
    if (m_pos < size && m_text[m_pos] == '.') {
        integer = false;
        ++m_pos;
        TRY(digits_required());
    }
    if (m_pos < size && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        integer = false;
        ++m_pos;
        if (m_pos < size && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        TRY(digits_required());
    }
    return {};
}

Result<NumberToken, Error> Reader::read_number()
{
    std::size_t start = m_pos;
    bool integer = false;
    TRY(scan_number(integer));
    NumberToken token{m_text.substr(start, m_pos - start), integer};
    // Only overflow is refused: "1e999" fails, while "1e-999" is accepted and reads as 0. The
    // token's text is a view into m_text.
    if (std::isinf(to_double(token.text)))
        return fail_here(messages::number_out_of_range);
    return token;
}

Cursor Reader::begin_array()
{
    ++m_pos;
    // An array always reports a text that ends after a comma as a missing value; objects let the
    // caller choose.
    return Cursor{']', true, EndAfterComma::EofValue};
}

Cursor Reader::begin_object(EndAfterComma end_after_comma)
{
    ++m_pos;
    return Cursor{'}', true, end_after_comma};
}

Result<bool, Error> Reader::next_element(Cursor& cursor)
{
    // Every element or member but the first comes after a comma, and a comma is followed by one.
    const bool array = cursor.close == ']';
    auto c = peek();
    // The closing byte is only peeked here, not consumed; end() consumes it.
    if (c == cursor.close)
        return false;
    if (!c)
        return fail_here(array ? messages::eof_list : messages::eof_object);
    if (!cursor.first) {
        if (*c != ',')
            return fail_at_next(array ? messages::expected_list_comma_or_end : messages::expected_object_comma_or_end);
        ++m_pos;
        c = peek();
        if (!c)
            return fail_here(cursor.end_after_comma == EndAfterComma::EofValue ? messages::eof_value
                                                                               : messages::eof_object);
        // For example, in "[1,]" the ']' after the comma is reported as a trailing comma.
        if (*c == cursor.close)
            return fail_at_next(messages::trailing_comma);
    }
    cursor.first = false;
    return true;
}

Result<bool, Error> Reader::next_key(Cursor& cursor, std::string* key)
{
    if (!TRY(next_element(cursor)))
        return false;
    // Reads m_text[m_pos] directly, relying on next_element's peek having left m_pos on the
    // member's first byte.
    if (m_text[m_pos] != '"')
        return fail_at_next(messages::key_must_be_a_string);
    // The key is cleared here because read_value moves from it between members.
    if (key)
        key->clear();
    TRY(scan_string(key));
    return true;
}

Result<void, Error> Reader::colon()
{
    auto c = peek();
    if (!c)
        return fail_here(messages::eof_object);
    if (*c != ':')
        return fail_at_next(messages::expected_colon);
    ++m_pos;
    return {};
}

Result<void, Error> Reader::end(const Cursor& cursor)
{
    auto c = peek();
    if (c == cursor.close) {
        ++m_pos;
        return {};
    }
    if (!c)
        return fail_here(cursor.close == ']' ? messages::eof_list : messages::eof_object);
    // For example, "[1,]" reaches here as a trailing comma, and any other byte counts as trailing
    // characters.
    if (*c == ',') {
        ++m_pos;
        if (peek() == cursor.close)
            return fail_at_next(messages::trailing_comma);
    }
    return fail_at_next(messages::trailing_characters);
}

Result<void, Error> Reader::end_of_text()
{
    if (peek())
        return fail_at_next(messages::trailing_characters);
    return {};
}

Result<void, Error> Reader::skip_scalar(Token token)
{
    switch (token) {
    case Token::End: return fail_here(messages::eof_value);
    case Token::Null: return read_literal("null");
    case Token::Bool: TRY(read_bool()); return {};
    // Unlike read_number, skipping applies no range check to numbers.
    case Token::String: return scan_string(nullptr);
    case Token::Number: {
        bool integer = false;
        return scan_number(integer);
    }
    case Token::Other:
    case Token::Array:
    case Token::Object: break;
    }
    return std::unexpected(error_expected_value());
}

Result<void, Error> Reader::skip_value()
{
    // The cursors of the open arrays and objects, innermost last: depth costs no stack.
    std::vector<Cursor> open;
    // No max_depth check applies here. For example, in [1,{"a":2}] the array and then the object
    // are pushed; after 2, next_key returns false and the object is ended and popped, then
    // next_element returns false and the array is ended; the stack is then empty, so the value is
    // complete.
    for (;;) {
        Token token = peek_token();
        if (token == Token::Array)
            open.push_back(begin_array());
        else if (token == Token::Object)
            open.push_back(begin_object());
        else
            TRY(skip_scalar(token));
        // Close what is complete, up to the container that takes another value.
        for (;;) {
            if (open.empty())
                return {};
            Cursor& cursor = open.back();
            if (cursor.close == ']') {
                if (TRY(next_element(cursor)))
                    break;
            } else if (TRY(next_key(cursor, nullptr))) {
                TRY(colon());
                break;
            }
            TRY(end(cursor));
            open.pop_back();
        }
    }
}

Result<Value, Error> Reader::read_value(ParseOptions options, std::size_t depth)
{
    switch (peek_token()) {
    case Token::End: return fail_here(messages::eof_value);
    case Token::Other: break;
    case Token::Null: TRY(read_null()); return Value();
    case Token::Bool: return Value(TRY(read_bool()));
    case Token::Number: {
        NumberToken number = TRY(read_number());
        return Value(Number{std::string(number.text), number.integer});
    }
    case Token::String: {
        std::string text;
        TRY(scan_string(&text));
        return Value(std::move(text));
    }
    case Token::Array: {
        // `depth` counts the enclosing containers, so the check is made before this one opens.
        if (depth + 1 > max_depth)
            return fail_at_next(messages::too_deep);
        Array array;
        Cursor cursor = begin_array();
        while (TRY(next_element(cursor)))
            array.push_back(TRY(read_value(options, depth + 1)));
        TRY(end(cursor));
        return Value(std::move(array));
    }
    case Token::Object: {
        if (depth + 1 > max_depth)
            return fail_at_next(messages::too_deep);
        Object object;
        Cursor cursor = begin_object();
        std::string key;
        while (TRY(next_key(cursor, &key))) {
            // One lookup serves the duplicate check and the insertion.
            auto place = object.lower_bound(key);
            bool repeated = place != object.end() && place->first == key;
            // The error points at the key's closing quotation mark. Under any other option the
            // last value given for a key wins.
            if (repeated && options.duplicate_keys == DuplicateKeys::Refuse)
                return std::unexpected(error_here(messages::duplicate_field(key)));
            TRY(colon());
            Value member = TRY(read_value(options, depth + 1));
            if (repeated)
                place->second = std::move(member);
            else
                object.emplace_hint(place, std::move(key), std::move(member));
        }
        TRY(end(cursor));
        return Value(std::move(object));
    }
    }
    // Reached for Token::Other, which can also be a byte order mark.
    return std::unexpected(error_expected_value());
}

Result<Value> parse(std::string_view text, ParseOptions options)
{
    // Parsing starts at depth 0.
    return read_whole_text(text, [&](Reader& reader) { return reader.read_value(options, 0); });
}

}  // namespace vellomar::json

#include "json/reader.h"

#include "json/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vellomar::json {

namespace {

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

std::string duplicate_key_message(std::string_view key)
{
    std::string message = "duplicate field `";
    message += key;
    message += '`';
    return message;
}

}  // namespace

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
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (seen_significant || text[i] != '0') {
            seen_significant = true;
            ++integer_digits;
        }
    }
    if (seen_significant) {
        exponent = integer_digits - 1;
    }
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

std::optional<char> Reader::peek()
{
    while (m_pos < m_text.size() && is_whitespace(m_text[m_pos]))
        ++m_pos;
    if (m_pos >= m_text.size())
        return std::nullopt;
    return m_text[m_pos];
}

Error Reader::error_at_next(std::string message) const
{
    return Error{std::move(message), std::min(m_pos + 1, m_text.size())};
}

Error Reader::error_expected_value() const
{
    if (m_pos == 0 && m_text.starts_with("\xEF\xBB\xBF"))
        return error_at_next(std::string(messages::byte_order_mark));
    return error_at_next(std::string(messages::expected_value));
}

Error Reader::error_here(std::string message) const { return Error{std::move(message), m_pos}; }

std::expected<void, Error> Reader::read_literal(std::string_view word)
{
    // The first byte was peeked by the caller; each further byte must follow.
    ++m_pos;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (m_pos >= m_text.size())
            return std::unexpected(error_here(std::string(messages::eof_value)));
        if (m_text[m_pos] != word[i])
            return std::unexpected(error_at_next(std::string(messages::expected_ident)));
        ++m_pos;
    }
    return {};
}

std::expected<bool, Error> Reader::read_bool()
{
    bool value = m_pos < m_text.size() && m_text[m_pos] == 't';
    if (auto r = read_literal(value ? "true" : "false"); !r)
        return std::unexpected(std::move(r.error()));
    return value;
}

std::expected<void, Error> Reader::read_null() { return read_literal("null"); }

std::expected<void, Error> Reader::read_string(std::string& into)
{
    into.clear();
    return scan_string(&into);
}

std::expected<void, Error> Reader::scan_string(std::string* into)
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
            return std::unexpected(Error{std::string(messages::eof_string), size});
        }
        auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            flush();
            ++m_pos;
            return {};
        }
        if (c < 0x20)
            return std::unexpected(error_at_next(std::string(messages::control_character)));
        if (c >= 0x80) {
            std::size_t length = utf8_sequence_length(m_text.substr(m_pos));
            if (length == 0)
                return std::unexpected(error_at_next(std::string(messages::invalid_utf8)));
            m_pos += length;
            continue;
        }
        // A backslash escape.
        flush();
        ++m_pos;
        if (m_pos >= size)
            return std::unexpected(Error{std::string(messages::eof_string), size});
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
        default: return std::unexpected(error_at_next(std::string(messages::invalid_escape)));
        }
        ++m_pos;
        if (plain) {
            if (into)
                *into += plain;
            run = m_pos;
            continue;
        }
        auto read_hex4 = [&]() -> std::expected<std::uint32_t, Error> {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                if (m_pos >= size)
                    return std::unexpected(Error{std::string(messages::eof_string), size});
                int h = hex_value(m_text[m_pos]);
                if (h < 0)
                    return std::unexpected(error_at_next(std::string(messages::invalid_escape)));
                value = value * 16 + static_cast<std::uint32_t>(h);
                ++m_pos;
            }
            return value;
        };
        auto first = read_hex4();
        if (!first)
            return std::unexpected(std::move(first.error()));
        std::uint32_t cp = *first;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return std::unexpected(error_here(std::string(messages::lone_trailing_surrogate)));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (m_pos + 1 >= size || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                if (m_pos >= size || (m_text[m_pos] == '\\' && m_pos + 1 >= size))
                    return std::unexpected(Error{std::string(messages::eof_string), size});
                return std::unexpected(error_at_next(std::string(messages::lone_leading_surrogate)));
            }
            m_pos += 2;
            auto second = read_hex4();
            if (!second)
                return std::unexpected(std::move(second.error()));
            if (*second < 0xDC00 || *second > 0xDFFF)
                return std::unexpected(error_here(std::string(messages::lone_leading_surrogate)));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
        }
        if (into)
            append_utf8(*into, cp);
        run = m_pos;
    }
}

std::expected<void, Error> Reader::scan_number(bool& integer)
{
    const std::size_t size = m_text.size();
    integer = true;
    auto digits_required = [&]() -> std::expected<void, Error> {
        if (m_pos >= size)
            return std::unexpected(error_here(std::string(messages::eof_value)));
        if (!is_digit(m_text[m_pos]))
            return std::unexpected(error_at_next(std::string(messages::invalid_number)));
        while (m_pos < size && is_digit(m_text[m_pos]))
            ++m_pos;
        return {};
    };
    if (m_text[m_pos] == '-')
        ++m_pos;
    if (m_pos >= size)
        return std::unexpected(error_here(std::string(messages::eof_value)));
    if (m_text[m_pos] == '0') {
        ++m_pos;
        if (m_pos < size && is_digit(m_text[m_pos]))
            return std::unexpected(error_at_next(std::string(messages::invalid_number)));
    } else if (auto r = digits_required(); !r) {
        return r;
    }
    if (m_pos < size && m_text[m_pos] == '.') {
        integer = false;
        ++m_pos;
        if (auto r = digits_required(); !r)
            return r;
    }
    if (m_pos < size && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        integer = false;
        ++m_pos;
        if (m_pos < size && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        if (auto r = digits_required(); !r)
            return r;
    }
    return {};
}

std::expected<NumberToken, Error> Reader::read_number()
{
    std::size_t start = m_pos;
    bool integer = false;
    if (auto r = scan_number(integer); !r)
        return std::unexpected(std::move(r.error()));
    NumberToken token{m_text.substr(start, m_pos - start), integer};
    if (std::isinf(to_double(token.text)))
        return std::unexpected(error_here(std::string(messages::number_out_of_range)));
    return token;
}

std::expected<void, Error> Reader::skip_value()
{
    // One byte per open container ('[' or '{'), so that depth costs no stack.
    std::string open;
    enum class Step { Value, Key, After };
    Step step = Step::Value;
    for (;;) {
        switch (step) {
        case Step::Value: {
            auto c = peek();
            if (!c)
                return std::unexpected(error_here(std::string(messages::eof_value)));
            switch (*c) {
            case '[':
            case '{': {
                ++m_pos;
                auto next = peek();
                if (!next)
                    return std::unexpected(
                        error_here(std::string(*c == '[' ? messages::eof_list : messages::eof_object)));
                char close = *c == '[' ? ']' : '}';
                if (*next == close) {
                    ++m_pos;
                    step = Step::After;
                } else {
                    open += *c;
                    step = *c == '[' ? Step::Value : Step::Key;
                }
                continue;
            }
            case '"':
                if (auto r = scan_string(nullptr); !r)
                    return r;
                break;
            case 't':
                if (auto r = read_literal("true"); !r)
                    return r;
                break;
            case 'f':
                if (auto r = read_literal("false"); !r)
                    return r;
                break;
            case 'n':
                if (auto r = read_literal("null"); !r)
                    return r;
                break;
            default:
                if (*c == '-' || is_digit(*c)) {
                    bool integer = false;
                    if (auto r = scan_number(integer); !r)
                        return r;
                    break;
                }
                return std::unexpected(error_expected_value());
            }
            step = Step::After;
            continue;
        }
        case Step::Key: {
            auto c = peek();
            if (!c)
                return std::unexpected(error_here(std::string(messages::eof_object)));
            if (*c == '}')
                return std::unexpected(error_at_next(std::string(messages::trailing_comma)));
            if (*c != '"')
                return std::unexpected(error_at_next(std::string(messages::key_must_be_a_string)));
            if (auto r = scan_string(nullptr); !r)
                return r;
            auto colon = peek();
            if (!colon)
                return std::unexpected(error_here(std::string(messages::eof_object)));
            if (*colon != ':')
                return std::unexpected(error_at_next(std::string(messages::expected_colon)));
            ++m_pos;
            step = Step::Value;
            continue;
        }
        case Step::After: {
            if (open.empty())
                return {};
            bool in_array = open.back() == '[';
            auto c = peek();
            if (!c)
                return std::unexpected(
                    error_here(std::string(in_array ? messages::eof_list : messages::eof_object)));
            if (*c == ',') {
                ++m_pos;
                if (in_array) {
                    if (peek() == ']')
                        return std::unexpected(error_at_next(std::string(messages::trailing_comma)));
                    step = Step::Value;
                } else {
                    step = Step::Key;
                }
                continue;
            }
            if (*c == (in_array ? ']' : '}')) {
                ++m_pos;
                open.pop_back();
                continue;
            }
            return std::unexpected(error_at_next(std::string(
                in_array ? messages::expected_list_comma_or_end : messages::expected_object_comma_or_end)));
        }
        }
    }
}

std::expected<Value, Error> Reader::read_value(ParseOptions options, std::size_t depth)
{
    auto c = peek();
    if (!c)
        return std::unexpected(error_here(std::string(messages::eof_value)));
    switch (*c) {
    case '"': {
        std::string text;
        if (auto r = scan_string(&text); !r)
            return std::unexpected(std::move(r.error()));
        return Value(std::move(text));
    }
    case 't':
    case 'f': {
        auto b = read_bool();
        if (!b)
            return std::unexpected(std::move(b.error()));
        return Value(*b);
    }
    case 'n':
        if (auto r = read_null(); !r)
            return std::unexpected(std::move(r.error()));
        return Value();
    case '[': {
        if (depth + 1 > max_depth)
            return std::unexpected(error_at_next(std::string(messages::too_deep)));
        ++m_pos;
        Array array;
        auto first = peek();
        if (!first)
            return std::unexpected(error_here(std::string(messages::eof_list)));
        if (*first == ']') {
            ++m_pos;
            return Value(std::move(array));
        }
        for (;;) {
            auto element = read_value(options, depth + 1);
            if (!element)
                return element;
            array.push_back(std::move(*element));
            auto next = peek();
            if (!next)
                return std::unexpected(error_here(std::string(messages::eof_list)));
            if (*next == ']') {
                ++m_pos;
                return Value(std::move(array));
            }
            if (*next != ',')
                return std::unexpected(error_at_next(std::string(messages::expected_list_comma_or_end)));
            ++m_pos;
            if (peek() == ']')
                return std::unexpected(error_at_next(std::string(messages::trailing_comma)));
        }
    }
    case '{': {
        if (depth + 1 > max_depth)
            return std::unexpected(error_at_next(std::string(messages::too_deep)));
        ++m_pos;
        Object object;
        auto first = peek();
        if (!first)
            return std::unexpected(error_here(std::string(messages::eof_object)));
        if (*first == '}') {
            ++m_pos;
            return Value(std::move(object));
        }
        std::string key;
        for (;;) {
            auto quote = peek();
            if (!quote)
                return std::unexpected(error_here(std::string(messages::eof_object)));
            if (*quote == '}')
                return std::unexpected(error_at_next(std::string(messages::trailing_comma)));
            if (*quote != '"')
                return std::unexpected(error_at_next(std::string(messages::key_must_be_a_string)));
            if (auto r = read_string(key); !r)
                return std::unexpected(std::move(r.error()));
            // One lookup serves the duplicate check and the insertion.
            auto place = object.lower_bound(key);
            bool repeated = place != object.end() && place->first == key;
            if (repeated && options.duplicate_keys == DuplicateKeys::Refuse)
                return std::unexpected(error_here(duplicate_key_message(key)));
            auto colon = peek();
            if (!colon)
                return std::unexpected(error_here(std::string(messages::eof_object)));
            if (*colon != ':')
                return std::unexpected(error_at_next(std::string(messages::expected_colon)));
            ++m_pos;
            auto member = read_value(options, depth + 1);
            if (!member)
                return member;
            if (repeated)
                place->second = std::move(*member);
            else
                object.emplace_hint(place, std::move(key), std::move(*member));
            auto next = peek();
            if (!next)
                return std::unexpected(error_here(std::string(messages::eof_object)));
            if (*next == '}') {
                ++m_pos;
                return Value(std::move(object));
            }
            if (*next != ',')
                return std::unexpected(error_at_next(std::string(messages::expected_object_comma_or_end)));
            ++m_pos;
        }
    }
    default:
        if (*c == '-' || is_digit(*c)) {
            auto token = read_number();
            if (!token)
                return std::unexpected(std::move(token.error()));
            return Value(Number{std::string(token->text), token->integer});
        }
        return std::unexpected(error_expected_value());
    }
}

std::expected<Value, std::string> parse(std::string_view text, ParseOptions options)
{
    Reader reader(text);
    auto value = reader.read_value(options, 0);
    if (!value)
        return std::unexpected(format_error(text, value.error()));
    if (reader.peek())
        return std::unexpected(format_error(text, reader.error_at_next(std::string(messages::trailing_characters))));
    return std::move(*value);
}

}  // namespace vellomar::json

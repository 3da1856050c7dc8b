/*
 * Checks the JSON reader. Two tables give inputs with their expected results. Accepted inputs are
 * compared through their to_compact form, and refused ones by exact error text, whose line and
 * column count bytes. Separate tests cover the 128-level nesting limit, the option that refuses
 * duplicate keys, the integer flag kept on numbers, Reader::skip_value on nesting far too deep for
 * recursion, position_before, and to_double at the edges of the double range.
 */
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vellomar::json;

namespace {

struct Case {
    std::string input;
    std::string expected;  // the compact form of the value read, or the error text
};

// Prints the input as an escaped literal, so control bytes and invalid UTF-8 stay readable in
// failure output.
void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

}  // namespace

class ParseAccepts : public testing::TestWithParam<Case> {};

TEST_P(ParseAccepts, GivesTheValue)
{
    const Case& c = GetParam();
    auto value = parse(c.input);
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(to_compact(*value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseAccepts,
    testing::Values(Case{"null", "null"}, Case{" \t\r\n true \n", "true"}, Case{"false", "false"}, Case{"0", "0"},
                    Case{"-0", "-0"}, Case{"12.50", "12.50"}, Case{"1E5", "1E5"}, Case{"-1.5e-3", "-1.5e-3"},
                    Case{"1e-400", "1e-400"}, Case{"123456789012345678901234567890", "123456789012345678901234567890"},
                    Case{R"("")", R"("")"}, Case{R"("a\"b\\c\/d")", R"("a\"b\\c/d")"},
                    Case{R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"}, Case{R"("\u0000\u001f\u0041")", R"("\u0000\u001fA")"},
                    Case{R"("\u00e9\u20ac\ud834\udd1e")", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\""},
                    Case{"\"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\x7F\"",
                         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\x7F\""},
                    Case{"[]", "[]"}, Case{"[ 1 , [ ] , { } ]", "[1,[],{}]"},
                    Case{R"({"b":1,"a":2,"":3})", R"({"":3,"a":2,"b":1})"}, Case{R"({"a":1,"a":2})", R"({"a":2})"}));

class ParseRefuses : public testing::TestWithParam<Case> {};

TEST_P(ParseRefuses, WithTheMessage)
{
    const Case& c = GetParam();
    auto value = parse(c.input);
    // gtest evaluates the streamed message only on failure, so *value is read only when parse
    // wrongly succeeded.
    ASSERT_FALSE(value.has_value()) << to_compact(*value);
    EXPECT_EQ(value.error(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseRefuses,
    testing::Values(
        Case{"", "EOF while parsing a value at line 1 column 0"},
        Case{"  \n ", "EOF while parsing a value at line 2 column 1"},
        Case{"[1,\n", "EOF while parsing a value at line 1 column 4"},
        Case{"\xEF\xBB\xBF{}", "byte-order mark not allowed at line 1 column 1"},
        Case{"[1,]", "trailing comma at line 1 column 4"}, Case{R"({"a":1,})", "trailing comma at line 1 column 8"},
        Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        Case{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        Case{R"({"a" 1})", "expected `:` at line 1 column 6"}, Case{"{1:2}", "key must be a string at line 1 column 2"},
        Case{"{'a':2}", "key must be a string at line 1 column 2"},
        Case{"[", "EOF while parsing a list at line 1 column 1"},
        Case{"[1,", "EOF while parsing a value at line 1 column 3"},
        Case{"{", "EOF while parsing an object at line 1 column 1"},
        Case{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        Case{R"({"a":1,)", "EOF while parsing an object at line 1 column 7"},
        Case{"tru", "EOF while parsing a value at line 1 column 3"}, Case{"trux", "expected ident at line 1 column 4"},
        Case{"True", "expected value at line 1 column 1"}, Case{"nul", "EOF while parsing a value at line 1 column 3"},
        Case{"01", "invalid number at line 1 column 2"}, Case{"-", "EOF while parsing a value at line 1 column 1"},
        Case{"-a", "invalid number at line 1 column 2"}, Case{"1.", "EOF while parsing a value at line 1 column 2"},
        Case{"1.e3", "invalid number at line 1 column 3"}, Case{"1e+", "EOF while parsing a value at line 1 column 3"},
        Case{"+1", "expected value at line 1 column 1"}, Case{".5", "expected value at line 1 column 1"},
        Case{"1e400", "number out of range at line 1 column 5"},
        Case{"[-1e400]", "number out of range at line 1 column 7"},
        Case{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Case{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Case{R"("\x")", "invalid escape at line 1 column 3"}, Case{R"("\u12G4")", "invalid escape at line 1 column 6"},
        Case{R"("\uD800")", "lone leading surrogate in hex escape at line 1 column 8"},
        Case{R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        Case{R"("\uDC00")", "lone trailing surrogate in hex escape at line 1 column 7"},
        Case{"\"\xC3\x28\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xC0\xAF\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"abc", "EOF while parsing a string at line 1 column 4"},
        Case{"\"ab\\", "EOF while parsing a string at line 1 column 4"},
        Case{"{} x", "trailing characters at line 1 column 4"}, Case{"1 2", "trailing characters at line 1 column 3"},
        Case{"[1]\n\n]", "trailing characters at line 3 column 1"},
        Case{"/* c */ 1", "expected value at line 1 column 1"},
        Case{"[1] // c", "trailing characters at line 1 column 5"},
        // Lines end at LF only: a CR is one more byte of its line.
        Case{"[1,\r\n2,]", "trailing comma at line 2 column 3"},
        Case{"{\r\n\"a\" 1}", "expected `:` at line 2 column 5"},
        Case{"\r\n\r\n x", "expected value at line 3 column 2"}, Case{"[1,\r2,]", "trailing comma at line 1 column 7"},
        Case{"\r\r\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"}));

TEST(Parse, AcceptsNestingOf128Levels)
{
    std::string text = std::string(128, '[') + std::string(128, ']');
    // 128 nested arrays is the deepest input accepted.
    EXPECT_TRUE(parse(text).has_value());
    std::string objects;
    // 127 objects plus the innermost [] make 128 levels.
    for (int i = 0; i < 127; ++i)
        objects += "{\"a\":";
    objects += "[]" + std::string(127, '}');
    EXPECT_TRUE(parse(objects).has_value());
}

TEST(Parse, RefusesNestingDeeperThan128Levels)
{
    std::string text = std::string(129, '[') + std::string(129, ']');
    auto value = parse(text);
    ASSERT_FALSE(value.has_value());
    // The error points at the 129th "[", the first one over the limit.
    EXPECT_EQ(value.error(), "nesting deeper than 128 levels at line 1 column 129");
    // 100000 open brackets must be refused outright.
    EXPECT_FALSE(parse(std::string(100000, '[')).has_value());
    EXPECT_FALSE(parse(std::string(100000, '{')).has_value());
}

TEST(Parse, RefusesDuplicateKeysWhenAsked)
{
    ParseOptions refuse{DuplicateKeys::Refuse};
    auto value = parse(R"({"a":1,"a":2})", refuse);
    ASSERT_FALSE(value.has_value());
    // Column 10 is the closing quote of the second "a": { " a " : 1 , " a " fill columns 1 to 10.
    EXPECT_EQ(value.error(), "duplicate field `a` at line 1 column 10");
    // The error names the key's last byte, not the blanks after it.
    auto spaced = parse("{\"a\":1,\"a\" \n:2}", refuse);
    ASSERT_FALSE(spaced.has_value());
    EXPECT_EQ(spaced.error(), "duplicate field `a` at line 1 column 10");
    // In the nested case the count runs to the second "b"'s closing quote at column 18, so nesting
    // changes nothing in the position.
    auto nested = parse(R"({"x":{"b":null,"b":null}})", refuse);
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error(), "duplicate field `b` at line 1 column 18");
    // The same key in different objects is not a duplicate; only keys within one object count.
    EXPECT_TRUE(parse(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", refuse).has_value());
}

TEST(Parse, KeepsWhetherANumberIsAnInteger)
{
    auto value = parse(R"([5, 5.0, -7, 1e2, 12345678901234567890])");
    ASSERT_TRUE(value.has_value());
    const Array& a = value->as_array();
    // A Number keeps its source text and an integer flag, so "5" and "5.0" stay different.
    EXPECT_EQ(a[0].as_number(), (Number{"5", true}));
    EXPECT_EQ(a[1].as_number(), (Number{"5.0", false}));
    EXPECT_EQ(a[2].as_i64(), -7);
    // 1e2 is not an integer literal, so as_i64 gives nothing even though the value is 100.
    EXPECT_FALSE(a[3].as_i64().has_value());
    EXPECT_EQ(a[3].as_double(), 100.0);
    EXPECT_TRUE(a[4].as_number().integer);
    // Twenty digits exceed the signed 64-bit range: the literal is still an integer, but as_i64 is
    // empty and as_double only approximates it.
    EXPECT_FALSE(a[4].as_i64().has_value());
    EXPECT_EQ(a[4].as_double(), 12345678901234567890.0);
}

TEST(Reader, SkipsAnyValueWithoutRecursion)
{
    // Far deeper than any stack would allow for a recursive skipper.
    const std::size_t depth = 1'000'000;
    std::string text;
    // Each level takes at most six bytes ({"k": is five), plus room for the innermost value and
    // the trailing " 7".
    text.reserve(depth * 6 + 8);
    for (std::size_t i = 0; i < depth; ++i)
        text += (i % 2 == 0) ? "[" : "{\"k\":";
    text += "1";
    for (std::size_t i = depth; i-- > 0;)
        text += (i % 2 == 0) ? "]" : "}";
    text += " 7";
    Reader reader(text);
    ASSERT_TRUE(reader.skip_value().has_value());
    // Skipping stops at the end of the value, and peek moves past the blank to the next byte.
    ASSERT_EQ(reader.peek(), '7');
}

TEST(Reader, SkipReportsSyntaxErrors)
{
    struct SkipCase {
        std::string input;
        std::string error;
    };
    const SkipCase cases[] = {
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {"[[[", "EOF while parsing a list at line 1 column 3"},
        {R"({"a":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {"[\"\x01\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[x]", "expected value at line 1 column 2"},
    };
    for (const SkipCase& c : cases) {
        Reader reader(c.input);
        auto r = reader.skip_value();
        ASSERT_FALSE(r.has_value()) << c.input;
        // skip_value returns a raw error; format_error turns it into the same "at line … column …"
        // text that parse produces.
        EXPECT_EQ(format_error(c.input, r.error()), c.error) << c.input;
    }
}

TEST(Position, NamesTheByteBeforeTheOffset)
{
    auto at = [](std::string_view text, std::size_t end) {
        Position p = position_before(text, end);
        return std::to_string(p.line) + ":" + std::to_string(p.column);
    };
    // Offset 0 names no byte, so the column is 0.
    EXPECT_EQ(at("ab\ncd", 0), "1:0");
    EXPECT_EQ(at("ab\ncd", 1), "1:1");
    EXPECT_EQ(at("ab\ncd", 2), "1:2");
    EXPECT_EQ(at("ab\ncd", 3), "1:3");  // the line feed itself
    EXPECT_EQ(at("ab\ncd", 4), "2:1");
    EXPECT_EQ(at("ab\ncd", 5), "2:2");
    // An offset past the end is treated as the end of the text.
    EXPECT_EQ(at("ab\ncd", 99), "2:2");
    EXPECT_EQ(at("\n\n\n", 3), "3:1");
}

TEST(ToDouble, HandlesOverflowAndUnderflow)
{
    EXPECT_EQ(to_double("12.5"), 12.5);
    // -0 compares equal to 0.0, so its sign is checked with signbit below.
    EXPECT_EQ(to_double("-0"), 0.0);
    EXPECT_TRUE(std::signbit(to_double("-0")));
    EXPECT_TRUE(std::isinf(to_double("1e400")));
    EXPECT_TRUE(std::isinf(to_double("-1e400")));
    EXPECT_LT(to_double("-1e400"), 0);
    // Magnitudes too small for a double come out as zero instead of an error.
    EXPECT_EQ(to_double("1e-400"), 0.0);
    EXPECT_EQ(to_double("0.000000001e-400"), 0.0);
    // 400 nines overflow to infinity, as an exponent of 400 does.
    EXPECT_TRUE(std::isinf(to_double(std::string(400, '9'))));
    EXPECT_EQ(to_double("1E2"), 100.0);
}

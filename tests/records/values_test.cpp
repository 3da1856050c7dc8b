// The found parts and the plain-argument readers used by the command bridge.

#include "records/values.h"

#include "support.h"

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::records;
using namespace vellomar::records::tests;

TEST(DescribeFound, Table)
{
    struct Case {
        std::string text;
        std::string found;
    };
    const Case cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"-12", "integer `-12`"},
        {"-0", "integer `0`"},
        {"2147483648", "integer `2147483648`"},
        {"5.0", "floating point `5.0`"},
        {"12.50", "floating point `12.5`"},
        {"1e2", "floating point `100.0`"},
        {"1e16", "floating point `1e+16`"},
        {"-0.0", "floating point `-0.0`"},
        {R"("x")", "string \"x\""},
        {R"("")", "string \"\""},
        {R"("a\"b\\c\nd\te\u0001\u0000")", "string \"a\\\"b\\\\c\\nd\\te\\u{1}\\0\""},
        {"\"caf\xC3\xA9\"", "string \"caf\xC3\xA9\""},
        {"[1]", "sequence"},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe_found(parsed(c.text)), c.found) << c.text;
    // The value's kind decides the text: an integer 5 and a floating 5 describe differently.
    EXPECT_EQ(describe_found(json::Value::integer(5)), "integer `5`");
    EXPECT_EQ(describe_found(json::Value::number(5)), "floating point `5.0`");
}

// Only a string is accepted, and every other kind is refused with its found description.
TEST(StringFromValue, Table)
{
    EXPECT_EQ(string_from_value(parsed(R"("abc")")), "abc");
    EXPECT_EQ(string_from_value(parsed(R"("")")), "");
    EXPECT_EQ(string_from_value(parsed("5")).error(), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(string_from_value(parsed("null")).error(), "invalid type: null, expected a string");
    EXPECT_EQ(string_from_value(parsed("[]")).error(), "invalid type: sequence, expected a string");
    EXPECT_EQ(string_from_value(parsed("{}")).error(), "invalid type: map, expected a string");
    EXPECT_EQ(string_from_value(parsed("true")).error(), "invalid type: boolean `true`, expected a string");
}

// The whole value must be an array and each element a string. The first faulty element is the one
// reported.
TEST(StringListFromValue, Table)
{
    EXPECT_EQ(string_list_from_value(parsed("[]")), std::vector<std::string>{});
    EXPECT_EQ(string_list_from_value(parsed(R"(["a","b"])")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(string_list_from_value(parsed(R"("a")")).error(), "invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(string_list_from_value(parsed("null")).error(), "invalid type: null, expected a sequence");
    EXPECT_EQ(string_list_from_value(parsed("{}")).error(), "invalid type: map, expected a sequence");
    EXPECT_EQ(string_list_from_value(parsed(R"(["a",1])")).error(), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(string_list_from_value(parsed(R"(["a",null])")).error(), "invalid type: null, expected a string");
}

// An integer is not taken for a boolean, even 1.
TEST(BoolFromValue, Table)
{
    EXPECT_EQ(bool_from_value(parsed("true")), true);
    EXPECT_EQ(bool_from_value(parsed("false")), false);
    EXPECT_EQ(bool_from_value(parsed("1")).error(), "invalid type: integer `1`, expected a boolean");
}

// These builders make the texts the readers above return, so a change to them changes every
// expected text.
TEST(ErrorTexts, Builders)
{
    EXPECT_EQ(missing_field("id"), "missing field `id`");
    EXPECT_EQ(duplicate_field("description"), "duplicate field `description`");
    EXPECT_EQ(invalid_length(12, "struct Gallery with 15 elements"),
              "invalid length 12, expected struct Gallery with 15 elements");
    EXPECT_EQ(invalid_type(parsed("5"), "a string"), "invalid type: integer `5`, expected a string");
}

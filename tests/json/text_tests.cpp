#include "json/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace vellomar::json;

TEST(HexValue, DigitsOfBothCasesOnly)
{
    EXPECT_EQ(hex_value('0'), 0);
    EXPECT_EQ(hex_value('9'), 9);
    EXPECT_EQ(hex_value('a'), 10);
    EXPECT_EQ(hex_value('F'), 15);
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'})
        EXPECT_EQ(hex_value(c), -1) << int(c);
}

// The edges of each range of the first two bytes; the callers decide what a 0 becomes.
TEST(Utf8SequenceLength, WellFormedOrZero)
{
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"a", 1},
        {std::string(1, '\0'), 1},
        {"\x7F\x80", 1},                 // only the first byte counts
        {"\xC2\x80", 2},
        {"\xDF\xBF", 2},
        {"\xE0\xA0\x80", 3},
        {"\xED\x9F\xBF", 3},             // U+D7FF
        {"\xEF\xBF\xBF", 3},
        {"\xF0\x90\x80\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},         // U+10FFFF
        {"\xC3\xA9tail", 2},
        {"\x80", 0},                     // a continuation byte alone
        {"\xC0\x80", 0},                 // overlong
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xED\xA0\x80", 0},             // a surrogate
        {"\xF4\x90\x80\x80", 0},         // above U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {"\xE2\x82", 0},                 // cut short
        {"\xE2\x82(", 0},
        {"\xF0\x9F\x93(", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_sequence_length(c.bytes), c.length) << ::testing::PrintToString(c.bytes);
}

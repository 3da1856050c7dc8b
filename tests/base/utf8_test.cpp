#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vellomar::base {
namespace {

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
        {"\x7F\x80", 1},  // only the first byte counts
        {"\xC2\x80", 2},
        {"\xDF\xBF", 2},
        {"\xE0\xA0\x80", 3},
        {"\xED\x9F\xBF", 3},  // U+D7FF
        {"\xEF\xBF\xBF", 3},
        {"\xF0\x90\x80\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
        {"\xC3\xA9tail", 2},
        {"\x80", 0},      // a continuation byte alone
        {"\xC0\x80", 0},  // overlong
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xED\xA0\x80", 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {"\xE2\x82", 0},  // cut short
        {"\xE2\x82(", 0},
        {"\xF0\x9F\x93(", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_sequence_length(c.bytes), c.length) << ::testing::PrintToString(c.bytes);
}

TEST(IsValidUtf8, StrictDecoding)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII text, longer than eight bytes", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", true},
        {"\xed\x9f\xbf", true},       // U+D7FF, just below the surrogates
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xc0\x80", false},          // overlong NUL
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"abcdefgh\xc3", false},  // truncated at the end
        {"\xc3(", false},
        {"\x80", false},
        {"\xff", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

// How far one step reaches over a well-formed or an ill-formed start, and what the two lossy
// decodings make of the whole: they part only where an ill-formed part is longer than one byte.
TEST(LossyUtf8, EachIllFormedPartOrEachByteBecomesOneReplacement)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        Utf8Step first;
        std::string each_part;
        std::string each_byte;
    };
    const Case cases[] = {
        {"a", {1, true}, "a", "a"},
        {"\xC3\xA9", {2, true}, "\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x82\xAC", {3, true}, "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x93\xB7", {4, true}, "\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
        {"\xF4\x8F\xBF\xBF", {4, true}, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
        // A lead whose second byte is out of its range is an ill-formed part of one byte, and so
        // is each byte after it.
        {"\xC0\xAF", {1, false}, r + r, r + r},                          // overlong, 2 bytes
        {"\xE0\x80\xAF", {1, false}, r + r + r, r + r + r},              // overlong, 3 bytes
        {"\xF0\x8F\xBF\xBF", {1, false}, r + r + r + r, r + r + r + r},  // overlong, 4 bytes
        {"\xED\xA0\x80", {1, false}, r + r + r, r + r + r},              // a surrogate
        {"\xF4\x90\x80\x80", {1, false}, r + r + r + r, r + r + r + r},  // above U+10FFFF
        {"\xF5\x80\x80\x80", {1, false}, r + r + r + r, r + r + r + r},
        {"\x80", {1, false}, r, r},
        {"\xFF", {1, false}, r, r},
        // Cut short: the start that was there is one part.
        {"\xE2\x82", {2, false}, r, r + r},
        {"\xE2\x82"
         "A",
         {2, false},
         r + "A",
         r + r + "A"},
        {"\xF0\x9F\x93(", {3, false}, r + "(", r + r + r + "("},
        {"\xF0\x9F\xE2\x82\xAC", {2, false}, r + "\xE2\x82\xAC", r + r + "\xE2\x82\xAC"},
        {"\xE2\x82\xAC\xE2", {3, true}, "\xE2\x82\xAC" + r, "\xE2\x82\xAC" + r},
    };
    // ASCII before the case moves it across the eight-byte runs that the validity check skips.
    for (const std::string prefix : {"", "1234567", "12345678", "123456789abcdef"}) {
        for (const Case& c : cases) {
            const std::string bytes = prefix + c.bytes;
            SCOPED_TRACE(::testing::PrintToString(bytes));
            const Utf8Step first = utf8_step(c.bytes);
            EXPECT_EQ(first.length, c.first.length);
            EXPECT_EQ(first.valid, c.first.valid);
            EXPECT_EQ(lossy_utf8(bytes), prefix + c.each_part);
            EXPECT_EQ(lossy_utf8(bytes, Replace::EachByte), prefix + c.each_byte);
            EXPECT_EQ(is_valid_utf8(bytes), c.each_part == c.bytes);
        }
    }
}

}  // namespace
}  // namespace vellomar::base

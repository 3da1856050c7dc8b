/*
 * Checks that hex_value gives 0 to 15 for digits and for letters a-f in either case, and -1 for
 * every other character tried.
 */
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

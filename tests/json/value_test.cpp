/*
 * Tests how Value holds numbers and finds members. Value::integer keeps the exact decimal text
 * with the integer flag set, even for the smallest 64-bit value. Value::number stores the double's
 * written form, so as_i64 gives nothing even for 5, and it turns infinities and NaN into null.
 * find yields a member pointer only on an object.
 */
#include "json/value.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellomar::json;

TEST(Value, IntegerKeepsItsDigits)
{
    EXPECT_EQ(Value::integer(5).as_number(), (Number{"5", true}));
    EXPECT_EQ(Value::integer(-9223372036854775807LL - 1).as_number().text, "-9223372036854775808");
    EXPECT_EQ(Value::integer(42).as_i64(), 42);
    EXPECT_EQ(Value::integer(42).as_double(), 42.0);
}

TEST(Value, NumberUsesTheDoubleForm)
{
    EXPECT_EQ(Value::number(5).as_number(), (Number{"5.0", false}));
    EXPECT_EQ(Value::number(1e16).as_number().text, "1e+16");
    EXPECT_EQ(Value::number(12.5).as_double(), 12.5);
    EXPECT_FALSE(Value::number(5).as_i64().has_value());
    EXPECT_TRUE(Value::number(std::numeric_limits<double>::infinity()).is_null());
    EXPECT_TRUE(Value::number(std::nan("")).is_null());
}

TEST(Value, FindLooksUpObjectMembers)
{
    // 1.0 == 1.0 is a bool, so member a holds true.
    Value v(Object{{"a", Value(1.0 == 1.0)}, {"b", Value()}});
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_TRUE(v.find("a")->as_bool());
    ASSERT_NE(v.find("b"), nullptr);
    EXPECT_TRUE(v.find("b")->is_null());
    EXPECT_EQ(v.find("c"), nullptr);
    EXPECT_EQ(Value("text").find("a"), nullptr);
    EXPECT_EQ(Value(Array{}).find("a"), nullptr);
}

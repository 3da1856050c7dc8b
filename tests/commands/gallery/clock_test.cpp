/*
 * Checks rfc3339_utc: UTC text with a +00:00 offset and a fraction of 0, 3, 6 or 9 digits, the
 * fewest that still show the finest non-zero unit.
 */
#include "commands/gallery/clock.h"

#include <gtest/gtest.h>

#include <regex>

namespace vellomar::commands::gallery {
namespace {

using namespace std::chrono;

TEST(Rfc3339Utc, FractionDigitsFollowTheFinestNonZeroUnit)
{
    const sys_seconds leap_day = sys_days{year{2024} / February / 29} + hours{23} + minutes{59} + seconds{59};
    struct Case {
        system_clock::time_point time;
        std::string text;
    };
    // 120 ms keeps three digits as .120, 100 µs needs six as .000100, and 1 ns needs all nine.
    const Case cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00+00:00"},
        {leap_day, "2024-02-29T23:59:59+00:00"},
        {leap_day + milliseconds{123}, "2024-02-29T23:59:59.123+00:00"},
        {leap_day + milliseconds{120}, "2024-02-29T23:59:59.120+00:00"},
        {leap_day + microseconds{123456}, "2024-02-29T23:59:59.123456+00:00"},
        {leap_day + microseconds{100}, "2024-02-29T23:59:59.000100+00:00"},
        {leap_day + nanoseconds{1}, "2024-02-29T23:59:59.000000001+00:00"},
        {leap_day + nanoseconds{999999999}, "2024-02-29T23:59:59.999999999+00:00"},
        {sys_days{year{1999} / December / 31} + hours{1} + minutes{2} + seconds{3}, "1999-12-31T01:02:03+00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rfc3339_utc(c.time), c.text);
}

TEST(Rfc3339Utc, NowHasTheForm)
{
    // The current time's fraction may be absent or 3, 6 or 9 digits, matching the fixed cases
    // above.
    const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    EXPECT_TRUE(std::regex_match(now_rfc3339(), form)) << now_rfc3339();
}

}  // namespace
}  // namespace vellomar::commands::gallery

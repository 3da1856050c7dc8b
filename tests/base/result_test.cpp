#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vellomar {
namespace {

Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return failure(std::string("not a digit: ") + c);
    return c - '0';
}

Status check_even(int n)
{
    if (n % 2 != 0)
        return failure("odd: " + std::to_string(n));
    return {};
}

// Each step either hands its value on or ends the chain with its own text; later steps never run.
Result<int> even_sum(const std::string& digits, std::vector<std::string>& steps)
{
    int sum = 0;
    for (char c : digits) {
        steps.push_back(std::string(1, c));
        sum += TRY(parse_digit(c));
    }
    TRY(check_even(sum));
    return sum;
}

TEST(Result, TryHandsOnTheValueOrReturnsTheFirstError)
{
    struct Case {
        std::string digits;
        Result<int> expected;
        std::size_t steps;
    };
    const std::vector<Case> cases = {
        {"124", failure("odd: 7"), 3},          // every digit read, then the sum refused
        {"1x3", failure("not a digit: x"), 2},  // stops at the bad digit: "3" is never read
        {"26", 8, 2},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> steps;
        EXPECT_EQ(even_sum(c.digits, steps), c.expected) << c.digits;
        EXPECT_EQ(steps.size(), c.steps) << c.digits;
    }
}

// A value that can only be moved comes out of TRY moved, not copied.
Result<std::unique_ptr<int>> boxed(int n) { return std::make_unique<int>(n); }

Result<int> unbox(int n)
{
    std::unique_ptr<int> box = TRY(boxed(n));
    return *box + 1;
}

TEST(Result, TryMovesAValueOut) { EXPECT_EQ(unbox(41), 42); }

}  // namespace
}  // namespace vellomar

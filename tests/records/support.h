#pragma once

// What the record tests share: texts parsed into values, and tables of reader cases.

#include "json/reader.h"

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vellomar::records::tests {

// The value of a text that the test means to be valid JSON.
inline json::Value parsed(std::string_view text)
{
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << value.error();
    return value ? *value : json::Value();
}

// One row of a reader's table: the record the text gives, or the exact error text.
template <class Record>
struct ReadCase {
    std::string name;
    std::string text;
    std::variant<Record, std::string> expected;
};

// A failing row is named by its name, not by its bytes.
template <class Record>
void PrintTo(const ReadCase<Record>& c, std::ostream* os)
{
    *os << c.name;
}

// Checks a reader's result against the row; `shown` writes out a record that was read where
// an error was expected.
template <class Record>
void expect_read(const std::expected<Record, std::string>& result, const ReadCase<Record>& c,
                 const std::type_identity_t<std::function<std::string(const Record&)>>& shown = {})
{
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
        ASSERT_FALSE(result.has_value()) << (shown ? shown(*result) : std::string());
        EXPECT_EQ(result.error(), *error);
    } else {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, std::get<Record>(c.expected));
    }
}

}  // namespace vellomar::records::tests

#pragma once

// How a record reader describes a JSON value it did not expect, and readers of the plain
// argument types of the command table.
//
// The texts of the record readers' failures:
//   "invalid type: <found>, expected <expected>"
// where the found part is "null", "boolean `true`", "integer `5`", "floating point `5.0`",
// "string \"x\"", "sequence" or "map".

#include "base/result.h"
#include "json/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellomar::records {

// The found part for a value: see above. A number written as an integer shows its digits; any
// other number shows the double in the number form of json::format_double. Special characters
// of a string are shown with backslash escapes (\" \\ \n \r \t \0, others as \u{..}).
std::string describe_found(const json::Value& value);

// "invalid type: <describe_found(value)>, expected <expected>".
std::string invalid_type(const json::Value& value, std::string_view expected);

// The reading error texts, without position.
std::string missing_field(std::string_view key);                            // "missing field `key`"
std::string duplicate_field(std::string_view key);                          // "duplicate field `key`"
std::string invalid_length(std::size_t length, std::string_view expected);  // "invalid length n, expected ..."

// A JSON string; otherwise "invalid type: ..., expected a string".
Result<std::string> string_from_value(const json::Value& value);
// A JSON array of strings; otherwise "invalid type: ..., expected a sequence", or for an element
// that is not a string "invalid type: ..., expected a string".
Result<std::vector<std::string>> string_list_from_value(const json::Value& value);
// true or false; otherwise "invalid type: ..., expected a boolean".
Result<bool> bool_from_value(const json::Value& value);

}  // namespace vellomar::records

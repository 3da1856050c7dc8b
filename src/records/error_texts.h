#pragma once

// The found part of the readers' "invalid type" texts (internal to src/records; defined in
// values.cpp beside describe_found, which gives the same texts for a parsed value).

#include <string>
#include <string_view>

namespace vellomar::records::detail {

// "integer `5`" (digits as written) or "floating point `5.0`".
std::string describe_number(std::string_view text, bool integer);
// "string \"x\"", with backslash escapes for the special characters.
std::string describe_string(std::string_view text);
// "invalid type: <found>, expected <expected>".
std::string invalid_type_message(std::string_view found, std::string_view expected);

}  // namespace vellomar::records::detail

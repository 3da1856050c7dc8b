#include "records/values.h"

namespace vellomar::records {

std::string describe_found(const json::Value&) { return {}; }
std::expected<std::string, std::string> string_from_value(const json::Value&) { return std::unexpected(std::string()); }
std::expected<std::vector<std::string>, std::string> string_list_from_value(const json::Value&) { return std::unexpected(std::string()); }

}  // namespace vellomar::records

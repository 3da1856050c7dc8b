#include "json/writer.h"

namespace vellomar::json {

std::string to_compact(const Value&) { return {}; }
std::string to_pretty(const Value&) { return {}; }
std::string quote(std::string_view) { return {}; }
std::string format_double(double) { return {}; }

}  // namespace vellomar::json

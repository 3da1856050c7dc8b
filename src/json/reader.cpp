#include "json/reader.h"

namespace vellomar::json {

std::expected<Value, std::string> parse(std::string_view, ParseOptions)
{
    return std::unexpected(std::string("not implemented"));
}

}  // namespace vellomar::json

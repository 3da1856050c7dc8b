/*
 * Builds and reads a Value's numbers, kept as their text plus an integer flag: integers are
 * written with std::to_chars, finite doubles with the writer's format_double and non-finite ones
 * become null, and reading back goes through to_double or std::from_chars.
 */
#include "json/value.h"

#include "json/reader.h"
#include "json/writer.h"

#include <charconv>
#include <cmath>

namespace vellomar::json {

Value Value::integer(std::int64_t n)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    (void)ec;
    return Value(Number{std::string(buffer, end), true});
}

Value Value::number(double d)
{
    if (!std::isfinite(d))
        return Value();
    return Value(Number{format_double(d), false});
}

double Value::as_double() const { return to_double(as_number().text); }

std::optional<std::int64_t> Value::as_i64() const
{
    const Number& n = as_number();
    if (!n.integer)
        return std::nullopt;
    std::int64_t result = 0;
    // The whole text must parse and fit in 64 bits, so 9223372036854775808 gives nullopt.
    auto [end, ec] = std::from_chars(n.text.data(), n.text.data() + n.text.size(), result);
    if (ec != std::errc() || end != n.text.data() + n.text.size())
        return std::nullopt;
    return result;
}

const Value* Value::find(std::string_view key) const
{
    if (!is_object())
        return nullptr;
    const Object& object = as_object();
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

}  // namespace vellomar::json

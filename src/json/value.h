#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellomar::json {

class Value;
using Array = std::vector<Value>;
// std::string compares as unsigned bytes, so members iterate in ascending byte order of their keys.
using Object = std::map<std::string, Value, std::less<>>;

// A number keeps the text it was written with and whether that text was an integer
// (digits with an optional minus sign, no fraction, no exponent), so readers can tell 5 from 5.0.
struct Number {
    std::string text;
    bool integer = false;
    friend bool operator==(const Number&, const Number&) = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_data(b) {}
    Value(std::string s) : m_data(std::move(s)) {}
    Value(std::string_view s) : m_data(std::string(s)) {}
    Value(const char* s) : m_data(std::string(s)) {}
    Value(Array a) : m_data(std::move(a)) {}
    Value(Object o) : m_data(std::move(o)) {}
    Value(Number n) : m_data(std::move(n)) {}

    static Value integer(std::int64_t n);
    // Non-finite doubles become null, as the writer would write them.
    static Value number(double d);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_number() const { return kind() == Kind::Number; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    bool as_bool() const { return std::get<bool>(m_data); }
    const Number& as_number() const { return std::get<Number>(m_data); }
    const std::string& as_string() const { return std::get<std::string>(m_data); }
    const Array& as_array() const { return std::get<Array>(m_data); }
    Array& as_array() { return std::get<Array>(m_data); }
    const Object& as_object() const { return std::get<Object>(m_data); }
    Object& as_object() { return std::get<Object>(m_data); }

    // Number conversions: the nearest double; the exact integer when it is one and fits.
    double as_double() const;
    std::optional<std::int64_t> as_i64() const;

    // The member of an object by key, or nullptr (also when this is not an object).
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> m_data;
};

}

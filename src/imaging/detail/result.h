#pragma once

// The fuzz build uses clang 14, whose C++ support does not reach libstdc++'s std::expected;
// every internal part that a fuzzer links therefore speaks this small value-or-text type, and
// only thumbnail.cpp turns it into std::expected for the public API.

#include <optional>
#include <string>
#include <utility>

namespace vellomar::imaging::detail {

struct Failure {
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.text)) {}

    explicit operator bool() const { return m_value.has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    const std::string& error() const { return m_error; }
    Failure failure() const { return Failure{m_error}; }

private:
    std::optional<T> m_value;
    std::string m_error;
};

// A check that either passes or names its problem.
using Problem = std::optional<std::string>;

} // namespace vellomar::imaging::detail

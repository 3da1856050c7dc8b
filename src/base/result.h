#pragma once

// The one vocabulary for work that may fail: a value or the text that says why not.
//
//     Result<Gallery> load(const Folder& dir)
//     {
//         std::string text = TRY(read_whole_file(dir, "metadata.json"));
//         return parse_gallery(text);
//     }
//
// TRY takes the value out of a Result, or returns its error from the enclosing function at once;
// CO_TRY does the same in a coroutine. Both are GNU statement expressions, which g++ and clang
// accept. g++ 12 cannot compile a co_await inside CO_TRY: await into a variable first, then take
// the value out of it.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vellomar {

template <class T, class E = std::string>
using Result = std::expected<T, E>;

using Status = Result<void>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// The result with `prefix` before its error text, if it has one: the step's own words for what
// failed, ahead of the cause.
template <class T>
Result<T> prefixed(std::string_view prefix, Result<T> result)
{
    if (!result)
        return failure(std::string(prefix) + result.error());
    return result;
}

namespace base::detail {

template <class T, class E>
T take(std::expected<T, E>&& result)
{
    return std::move(*result);
}

template <class E>
void take(std::expected<void, E>&&)
{
}

}  // namespace base::detail

}  // namespace vellomar

#define TRY(...)                                                    \
    __extension__({                                                 \
        auto try_result_ = (__VA_ARGS__);                           \
        if (!try_result_.has_value())                               \
            return std::unexpected(std::move(try_result_).error()); \
        ::vellomar::base::detail::take(std::move(try_result_));     \
    })

#define CO_TRY(...)                                                    \
    __extension__({                                                    \
        auto try_result_ = (__VA_ARGS__);                              \
        if (!try_result_.has_value())                                  \
            co_return std::unexpected(std::move(try_result_).error()); \
        ::vellomar::base::detail::take(std::move(try_result_));        \
    })

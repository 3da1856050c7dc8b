#pragma once

// How each record declares its fields (internal to src/records).
//
// A record declares its fields once, in schema.h: key, member and what an absent key means.
// Reading, the object and array forms, and the three written forms are all derived from that
// one declaration (record_codec.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vellomar::records::detail {

// What reading does when a field's key is absent from the object form (and, for Default, when
// its element is missing at the end of the array form).
enum class Absent {
    Error,    // "missing field `key`"; the element is required in the array form
    None,     // std::nullopt; the element is still required in the array form
    Default,  // the member's default value; the element may be missing in the array form
};

template <class Record, class T>
struct Field {
    std::string_view key;
    T Record::*member;
    Absent absent;
};

// Writes the members of another record in place (GalleryWithPictures carries Gallery's fields).
// Write-only.
template <class Record, class Inner>
struct Flatten {
    Inner Record::*member;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view key, T Record::*member, Absent absent)
{
    // Evaluated at compile time (the declarations are constexpr), so a wrong declaration does
    // not compile.
    if (absent == Absent::None && !is_optional<T>)
        throw "Absent::None needs a std::optional member";
    for (char c : key)
        if (c < 0x20 || c == '"' || c == '\\')
            throw "keys are written unescaped";
    return {key, member, absent};
}

template <class Record, class Inner>
constexpr Flatten<Record, Inner> flatten(Inner Record::*member)
{
    return {member};
}

// Specialised in schema.h for every record: `static constexpr std::string_view name` and
// `static constexpr std::tuple fields`.
template <class Record>
struct Describe;

template <class Tuple, class F>
constexpr void for_each_field(const Tuple& fields, F&& f)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::get<I>(fields), I), ...); }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class Record>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Describe<Record>::fields)>>;

template <class Record>
std::string struct_expectation()
{
    return "struct " + std::string(Describe<Record>::name);
}

template <class Record>
std::string struct_length_expectation()
{
    constexpr std::size_t n = field_count<Record>;
    return "struct " + std::string(Describe<Record>::name) + " with " + std::to_string(n)
           + (n == 1 ? " element" : " elements");
}


}  // namespace vellomar::records::detail

#pragma once

// Plug-in options as declared fields (internal to src/records). Unlike a record's object form,
// options are looked up key by key in the order declared, so that the first refusal is always
// the same one, and an option may say what null means.

#include "base/result.h"
#include "json/value.h"
#include "records/options.h"

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellomar::records::detail {

// What an absent key, or one holding null, means.
enum class Unset {
    Default,   // absent or null: the member's default
    Absent,    // absent: the default; null is read like any other value (and refused by most readers)
    Required,  // absent: refused as missing; null is read
};

template <class Record, class T, class Value>
struct Option {
    std::string_view key;
    T Record::*member;
    Result<Value> (*read)(const json::Value&);
    Unset unset;
    // A path: the system would cut it short at a NUL.
    bool refuses_nul = false;
};

template <class Record, class T, class Value>
constexpr Option<Record, T, Value> option(std::string_view key, T Record::*member,
                                          Result<Value> (*read)(const json::Value&), Unset unset,
                                          bool refuses_nul = false)
{
    return {key, member, read, unset, refuses_nul};
}

// The readers of the options that are not plain values (options.cpp).
Result<std::vector<FileFilter>> filters_from_value(const json::Value& value);
Result<MessageKind> message_kind_from_value(const json::Value& value);

// Specialised in schema.h: `static constexpr std::tuple fields`.
template <class Record>
struct DescribeOptions;

template <class Record, class T, class Value>
bool read_option(const json::Value& object, Record& out, const Option<Record, T, Value>& f, OptionError& error)
{
    const json::Value* value = object.find(f.key);
    if (!value || (f.unset == Unset::Default && value->is_null())) {
        if (!value && f.unset == Unset::Required) {
            error = {f.key, OptionError::Kind::Missing, {}};
            return false;
        }
        return true;
    }
    auto read = f.read(*value);
    if (!read) {
        error = {f.key, OptionError::Kind::Invalid, std::move(read.error())};
        return false;
    }
    if constexpr (std::is_same_v<Value, std::string>) {
        if (f.refuses_nul && read->find('\0') != std::string::npos) {
            error = {f.key, OptionError::Kind::HoldsNul, {}};
            return false;
        }
    }
    out.*(f.member) = std::move(*read);
    return true;
}

template <class Record>
Result<Record, OptionError> read_options(const json::Value& object)
{
    Record out{};
    OptionError error;
    bool read = std::apply([&](const auto&... f) { return (read_option(object, out, f, error) && ...); },
                           DescribeOptions<Record>::fields);
    if (!read)
        return std::unexpected(std::move(error));
    return out;
}

}  // namespace vellomar::records::detail

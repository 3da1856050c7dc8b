/*
 * Reads a record from a source in its object or array form, and writes it as compact text into a
 * sink, as indented text, or as a json::Object; every path walks Describe<Record>::fields with
 * for_each_field. Flatten entries recurse into the inner record's fields, so its keys become
 * members of the outer object. Sources and sinks are template parameters, so one body serves both
 * text and parsed values, and both the counting and filling runs.
 */
#pragma once

// A record as a field type (internal to src/records): its object and array forms read from a
// source, and its compact text, indented text and json::Value written, all through the one
// declaration of its fields (Describe<Record>, filled in schema.h).

#include "base/result.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "records/codecs.h"
#include "records/describe.h"
#include "records/values.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace vellomar::records::detail {

// The object form: members in source order; the first absent required key in declaration
// order only once the closing brace is reached.
template <class Record, class Src>
Result<void, Error> read_object_form(Src& src, Record& out)
{
    constexpr auto& fields = Describe<Record>::fields;
    constexpr std::size_t n = field_count<Record>;
    // One flag per declared field, set when its key is read. It drives both the repeated-key
    // refusal and the missing-key check after the loop.
    std::array<bool, n> seen{};
    auto cursor = src.begin_object();
    std::string_view key;
    while (TRY(src.next_key(cursor, key))) {
        // n means no match. The lambda compares every declared key in turn and keeps only the
        // first field whose key equals the member's.
        std::size_t index = n;
        for_each_field(fields, [&](const auto& f, std::size_t i) {
            if (index == n && f.key == key)
                index = i;
        });
        if (index == n) {
            TRY(src.skip_member(cursor));
            continue;
        }
        // A second member with the same key fails even when both values agree, and the error comes
        // before the second value is read.
        if (seen[index])
            return std::unexpected(src.struct_error(cursor, duplicate_field(key)));
        seen[index] = true;
        // The index is known only at run time, while each member's type is fixed per field. So
        // every field is visited and only the one at index reads into out; result starts as
        // success.
        Result<void, Error> result;
        for_each_field(fields, [&](const auto& f, std::size_t i) {
            if (i != index)
                return;
            using T = std::remove_cvref_t<decltype(out.*(f.member))>;
            result = src.member(cursor, [&](auto& inner) { return Codec<T>::read(inner, out.*(f.member)); });
        });
        TRY(std::move(result));
    }
    TRY(src.end_object(cursor));
    // missing stays a success until the first required field not seen, and the check on missing
    // keeps only that one: a Gallery lacking both id and name reports id. Absent optional and
    // defaulted fields keep whatever value out already held.
    Result<void, Error> missing;
    for_each_field(fields, [&](const auto& f, std::size_t i) {
        if (missing && !seen[i] && f.absent == Absent::Error)
            missing = std::unexpected(src.error(missing_field(f.key)));
    });
    return missing;
}

// The array form: the field values by position; a Default field may be missing at the end.
template <class Record, class Src>
Result<void, Error> read_array_form(Src& src, Record& out)
{
    constexpr auto& fields = Describe<Record>::fields;
    auto cursor = src.begin_array();
    auto read_element = [&](const auto& f, std::size_t i) -> Result<void, Error> {
        if (!TRY(src.next_element(cursor))) {
            // Only Default fields excuse a short array; an optional field still needs its element.
            // A Gallery array of 13 elements reads, but one of 12 fails at thumbnailUrl, reporting
            // length 12 since i equals the count read.
            if (f.absent == Absent::Default)
                return {};
            return std::unexpected(src.struct_error(cursor, invalid_length(i, struct_length_expectation<Record>())));
        }
        using T = std::remove_cvref_t<decltype(out.*(f.member))>;
        return src.element(cursor, [&](auto& inner) { return Codec<T>::read(inner, out.*(f.member)); });
    };
    Result<void, Error> result;
    for_each_field(fields, [&](const auto& f, std::size_t i) {
        if (result)
            result = read_element(f, i);
    });
    TRY(std::move(result));
    return src.end_array(cursor);
}

template <class Record, class Src>
Result<void, Error> read_record(Src& src, Record& out)
{
    // kind peeks at the next value without consuming it, so the chosen form reads it from its
    // opening bracket. Any scalar is a type error.
    switch (src.kind()) {
    case Token::Object: return read_object_form(src, out);
    case Token::Array: return read_array_form(src, out);
    default: return std::unexpected(src.invalid_type(struct_expectation<Record>()));
    }
}

// Keys are plain ASCII names and need no escaping. Inlined so that each key is a constant of the
// record's writer (a fixed-size copy, and a size the counting run adds up at compile time).
template <class Record, class T, class Sink>
[[gnu::always_inline]] inline void write_member(Sink& out, bool& first, const Record& record, const Field<Record, T>& f)
{
    // first is shared by every call for one record, including those made for flattened fields. So
    // a comma precedes every member except the first one written.
    if (!first)
        out.raw(',');
    first = false;
    out.raw('"');
    out.raw(f.key);
    out.raw(std::string_view("\":"));
    Codec<T>::compact(out, record.*(f.member));
}

template <class Record, class Inner, class Sink>
void write_member(Sink& out, bool& first, const Record& record, const Flatten<Record, Inner>& f)
{
    // The inner fields are written as members of the outer object, not as a nested object.
    // GalleryWithPictures therefore gives the gallery's keys then ,"pictures" inside one brace
    // pair.
    for_each_field(Describe<Inner>::fields,
                   [&](const auto& inner, std::size_t) { write_member(out, first, record.*(f.member), inner); });
}

template <class Record, class Sink>
void write_record(Sink& out, const Record& record)
{
    out.raw('{');
    bool first = true;
    for_each_field(Describe<Record>::fields, [&](const auto& f, std::size_t) { write_member(out, first, record, f); });
    out.raw('}');
}

template <class Record, class T>
void write_member_pretty(std::string& out, bool& first, const Record& record, const Field<Record, T>& f,
                         std::size_t level)
{
    if (!first)
        out += ',';
    first = false;
    // Each member starts a new line one level deeper than the braces, and its value is written at
    // that level so nested containers indent further.
    json::append_newline_indent(out, level + 1);
    out += '"';
    out += f.key;
    out += "\": ";
    Codec<T>::write_pretty(out, record.*(f.member), level + 1);
}

template <class Record, class Inner>
void write_member_pretty(std::string& out, bool& first, const Record& record, const Flatten<Record, Inner>& f,
                         std::size_t level)
{
    for_each_field(Describe<Inner>::fields, [&](const auto& inner, std::size_t) {
        write_member_pretty(out, first, record.*(f.member), inner, level);
    });
}

template <class Record>
void write_record_pretty(std::string& out, const Record& record, std::size_t level)
{
    out += '{';
    bool first = true;
    for_each_field(Describe<Record>::fields,
                   [&](const auto& f, std::size_t) { write_member_pretty(out, first, record, f, level); });
    // first still set means no member was written, so the record prints as {} with no inner
    // newline.
    if (first) {
        out += '}';
        return;
    }
    json::append_newline_indent(out, level);
    out += '}';
}

template <class Record, class T>
void add_member(json::Object& object, const Record& record, const Field<Record, T>& f)
{
    object.insert_or_assign(std::string(f.key), Codec<T>::to_value(record.*(f.member)));
}

template <class Record, class Inner>
void add_member(json::Object& object, const Record& record, const Flatten<Record, Inner>& f)
{
    for_each_field(Describe<Inner>::fields,
                   [&](const auto& inner, std::size_t) { add_member(object, record.*(f.member), inner); });
}

template <class Record>
json::Value record_to_value(const Record& record)
{
    json::Object object;
    for_each_field(Describe<Record>::fields, [&](const auto& f, std::size_t) { add_member(object, record, f); });
    return json::Value(std::move(object));
}

}  // namespace vellomar::records::detail

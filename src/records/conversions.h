#pragma once

// The front ends of the record readers and writers (internal to src/records): a T that has a
// Codec (a record, a list of records, a plain value) from a parsed value or a whole text, and to
// its compact text, indented text or json::Value. Include schema.h too, so that the records'
// declarations are known where these are used.

#include "base/result.h"
#include "json/reader.h"
#include "json/value.h"
#include "records/codecs.h"
#include "records/record_codec.h"
#include "records/sinks.h"
#include "records/sources.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace vellomar::records::detail {

// Reads a T from a parsed value; the error text has no position.
template <class T>
Result<T> from_value(const json::Value& value)
{
    ValueSource src(value);
    T out{};
    if (auto r = Codec<T>::read(src, out); !r)
        return failure(std::move(r.error().message));
    return out;
}

// Reads a T from a whole text: the value, then nothing but whitespace. Errors end with
// " at line L column C".
template <class T>
Result<T> from_text(std::string_view text)
{
    return json::read_whole_text(text, [](json::Reader& reader) -> Result<T, Error> {
        TextSource src(reader);
        T out{};
        TRY(Codec<T>::read(src, out));
        return out;
    });
}

// Counts the text, then writes it into a string of exactly that size.
template <class T>
std::string to_compact(const T& value)
{
    SizeSink counted;
    Codec<T>::compact(counted, value);
    std::string out;
    out.resize_and_overwrite(counted.size(), [&](char* text, std::size_t size) {
        BufferSink written(text, counted.escapes());
        Codec<T>::compact(written, value);
        // Both runs take the same path through the same code; a difference would be a fault here.
        if (written.at() != text + size)
            std::abort();
        return size;
    });
    return out;
}

template <class T>
std::string to_pretty(const T& value)
{
    std::string out;
    Codec<T>::write_pretty(out, value, 0);
    return out;
}

template <class T>
json::Value to_value(const T& value)
{
    return Codec<T>::to_value(value);
}

}  // namespace vellomar::records::detail

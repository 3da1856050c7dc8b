#pragma once

// The two sinks the compact text is written to (internal to src/records). It is written in two
// runs of the same code: one counts its bytes, the other fills a buffer of exactly that size
// (a get_gallery answer runs to megabytes).

#include "json/writer.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vellomar::records::detail {

// Counts the bytes of a compact text, and notes whether any string needs an escape.
class SizeSink {
public:
    void raw(char) { ++m_size; }
    void raw(std::string_view text) { m_size += text.size(); }
    void quoted(std::string_view text)
    {
        const std::size_t size = json::quoted_size(text);
        m_escapes = m_escapes || size != text.size() + 2;
        m_size += size;
    }
    void number(double value)
    {
        char buffer[json::max_double_size];
        m_size += static_cast<std::size_t>(json::put_double(buffer, value) - buffer);
    }
    void integer(std::int32_t value)
    {
        char buffer[16];
        m_size += static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer);
    }
    std::size_t size() const { return m_size; }
    bool escapes() const { return m_escapes; }

private:
    std::size_t m_size = 0;
    bool m_escapes = false;
};

// Writes the same bytes into a buffer that SizeSink has sized. When the count found no string
// with an escape, the strings are copied without looking at them again.
class BufferSink {
public:
    BufferSink(char* at, bool escapes) : m_at(at), m_escapes(escapes) {}
    void raw(char c) { *m_at++ = c; }
    void raw(std::string_view text)
    {
        std::memcpy(m_at, text.data(), text.size());
        m_at += text.size();
    }
    void quoted(std::string_view text)
    {
        if (m_escapes) {
            m_at = json::put_quoted(m_at, text);
            return;
        }
        raw('"');
        raw(text);
        raw('"');
    }
    void number(double value) { m_at = json::put_double(m_at, value); }
    void integer(std::int32_t value) { m_at = std::to_chars(m_at, m_at + 16, value).ptr; }
    char* at() const { return m_at; }

private:
    char* m_at;
    bool m_escapes;
};

}  // namespace vellomar::records::detail

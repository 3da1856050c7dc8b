#pragma once

// Byte-level text rules of the JSON reader, which the page server's path decoding shares.
// Header-only: the reader's string loop calls these per byte. What UTF-8 is comes from base.

#include "base/utf8.h"

namespace vellomar::json {

// The value of one hexadecimal digit of either case, or -1.
constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at the start of a non-empty text, or 0.
using base::utf8_sequence_length;

}  // namespace vellomar::json

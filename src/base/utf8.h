#pragma once

// What UTF-8 is, in one place: the JSON reader, the page server's paths, the file plug-in and the
// commands all agree on it. Well-formed means no overlong forms, no surrogates, nothing above
// U+10FFFF and nothing cut short. The step is in the header: the JSON reader's string loop takes
// it per sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellomar::base {

// The sequence at the start of some bytes: its length when it is well-formed; otherwise the
// length of its maximal ill-formed part (the longest start of a well-formed sequence there, at
// least one byte), which a lossy decoder replaces as a whole.
struct Utf8Step {
    std::size_t length = 0;
    bool valid = false;
};

// `s` must not be empty.
constexpr Utf8Step utf8_step(std::string_view s)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        else if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        else if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};
    }
    std::size_t n = 1;
    while (n < length && n < s.size()) {
        const unsigned char c = byte(n);
        if (n == 1 ? c < low || c > high : c < 0x80 || c > 0xBF)
            break;
        ++n;
    }
    return {n, n == length};
}

// The length of the well-formed sequence at the start of `s` (1 for ASCII), or 0 when there is
// none. `s` must not be empty.
constexpr std::size_t utf8_sequence_length(std::string_view s)
{
    const Utf8Step step = utf8_step(s);
    return step.valid ? step.length : 0;
}

bool is_valid_utf8(std::string_view bytes);

// What a lossy decoding puts one U+FFFD for.
enum class Replace {
    // Each maximal ill-formed part, as a browser's decoder does: "\xE2\x82" cut short is one.
    EachMaximalPart,
    // Each byte that starts no well-formed sequence: "\xE2\x82" cut short is two.
    EachByte,
};

// The bytes as UTF-8 text, each ill-formed part replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes, Replace replace = Replace::EachMaximalPart);

}  // namespace vellomar::base

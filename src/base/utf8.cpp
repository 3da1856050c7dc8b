/*
 * Checks and repairs UTF-8 by repeatedly calling utf8_step from the header. is_valid_utf8 skips
 * ASCII eight bytes at a time, and lossy_utf8 copies well-formed sequences and puts U+FFFD in
 * place of ill-formed ones.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vellomar::base {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII are the common case in metadata files and names.
        while (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // The mask tests the top bit of all 8 bytes; on a hit, i is not advanced, so utf8_step
            // resumes at that word's first byte.
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == bytes.size())
            break;
        const Utf8Step step = utf8_step(bytes.substr(i));
        if (!step.valid)
            return false;
        i += step.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes, Replace replace)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Step step = utf8_step(bytes);
        if (step.valid) {
            text.append(bytes.substr(0, step.length));
            bytes.remove_prefix(step.length);
        } else {
            text.append(replacement_character);
            // For "\xE2\x82A", EachMaximalPart skips 2 bytes and gives one U+FFFD, while EachByte
            // skips 1, then finds \x82 invalid again and gives two.
            bytes.remove_prefix(replace == Replace::EachMaximalPart ? step.length : 1);
        }
    }
    return text;
}

}  // namespace vellomar::base

#pragma once

// Conversions of single samples between the three sample formats, shared by the picture code
// (image.cpp) and the watermark's streaming resampler so that both give the same values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "imaging/detail/lanczos.h"

namespace vellomar::imaging::detail {

inline std::uint8_t to_u8(std::uint16_t v) { return static_cast<std::uint8_t>((v + 128u) / 257u); }
inline std::uint8_t to_u8(float v) { return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
inline std::uint16_t to_u16(float v)
{
    return static_cast<std::uint16_t>(std::round(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
}

template <class To, class From>
To convert_sample(From v)
{
    if constexpr (std::is_same_v<To, From>)
        return v;
    else if constexpr (std::is_same_v<To, std::uint8_t>) {
        return to_u8(v);
    } else if constexpr (std::is_same_v<To, std::uint16_t>) {
        if constexpr (std::is_same_v<From, std::uint8_t>)
            return static_cast<std::uint16_t>(v * 257u);
        else
            return to_u16(v);
    } else {
        return static_cast<float>(v) / max_value<From>();
    }
}

}  // namespace vellomar::imaging::detail

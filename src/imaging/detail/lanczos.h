#pragma once

// The Lanczos3 sampling of the fit rule (stream_resample.h), in pieces that a resampler of a whole
// picture in memory can share, so that both give the same bits.

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace vellomar::imaging::detail {

// The input window and normalised weights of one output row or column: for output position o of
// `out` over `in` inputs, ratio = in ÷ out (single precision), the kernel is widened by the ratio
// when it exceeds 1, the window is clamped to the input and the weights are divided by their sum.
struct Taps {
    std::uint32_t first = 0;
    std::vector<float> weights;
};
std::vector<Taps> lanczos3_taps(std::uint32_t in, std::uint32_t out);

// out[i] += w × in[i] for n samples, in single precision without fused multiply-add.
void accumulate_row(float* __restrict out, const float* __restrict in, float w, std::size_t n);
void accumulate_row(float* __restrict out, const std::uint8_t* __restrict in, float w, std::size_t n);
void accumulate_row(float* __restrict out, const std::uint16_t* __restrict in, float w, std::size_t n);

// The largest sample of a format: its integer maximum, or 1 for floats.
template <class T>
constexpr float max_value()
{
    if constexpr (std::is_same_v<T, float>)
        return 1.0f;
    else
        return static_cast<float>(std::numeric_limits<T>::max());
}

// std::round of a sample already clamped to 0..max, without the library call: for every value
// below 2^24 the truncation and the fraction left are exact.
template <class T>
T round_half_up(float value)
{
    const auto whole = static_cast<std::uint32_t>(value);
    return static_cast<T>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

// The horizontal pass of one row: `in` holds in_width × bands floats, `out` out_width × bands
// samples, clamped to 0..max and (for integer formats) rounded half away from zero.
template <class T>
void horizontal_row(const float* in, T* out, const std::vector<Taps>& taps, std::uint32_t bands, float max);

extern template void horizontal_row<std::uint8_t>(const float*, std::uint8_t*, const std::vector<Taps>&, std::uint32_t,
                                                  float);
extern template void horizontal_row<std::uint16_t>(const float*, std::uint16_t*, const std::vector<Taps>&,
                                                   std::uint32_t, float);
extern template void horizontal_row<float>(const float*, float*, const std::vector<Taps>&, std::uint32_t, float);

}  // namespace vellomar::imaging::detail

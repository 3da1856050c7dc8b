/*
 * Computes and applies Lanczos3 resampling in single precision. lanczos3_taps gives each output
 * position a starting input index and weights that sum to one. accumulate_row adds a whole input
 * row, scaled by one weight, into a float row. horizontal_row applies the taps along an
 * interleaved float row, then clamps each sample and either stores it as a float or rounds it to
 * an integer. horizontal_row is instantiated here for uint8, uint16 and float, matching the extern
 * declarations.
 */
#include "imaging/detail/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

// Compiled with -ffp-contract=off (and -O3 so that the row loops vectorise); see CMakeLists.txt.

namespace vellomar::imaging::detail {

namespace {

float sinc(float t)
{
    // This is the normalised sinc, sin(πt) ÷ πt, taken as 1 at t = 0.
    const float a = t * std::numbers::pi_v<float>;
    return t == 0.0f ? 1.0f : std::sin(a) / a;
}

float lanczos3(float x) { return std::abs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

// __restrict lets the loop vectorise; out and in must not overlap.
template <class T>
void accumulate(float* __restrict out, const T* __restrict in, float w, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] += static_cast<float>(in[i]) * w;
}

}  // namespace

std::vector<Taps> lanczos3_taps(std::uint32_t in, std::uint32_t out)
{
    std::vector<Taps> taps(out);
    const float ratio = static_cast<float>(in) / static_cast<float>(out);
    // When upscaling, sratio stays at 1, so the kernel keeps its width of three on each side.
    const float sratio = ratio < 1.0f ? 1.0f : ratio;
    const float support = 3.0f * sratio;
    for (std::uint32_t o = 0; o < out; ++o) {
        // For example, with in = 4 and out = 2, ratio = 2 and support = 6. For o = 0, centre = 1,
        // left = floor(−5) is clamped to 0, and right = ceil(7) is clamped to 4. The weights are
        // then lanczos3((i − 0.5) ÷ 2) for i = 0..3.
        float centre = (static_cast<float>(o) + 0.5f) * ratio;
        auto left = static_cast<std::int64_t>(std::floor(centre - support));
        left = std::clamp<std::int64_t>(left, 0, std::int64_t{in} - 1);
        auto right = static_cast<std::int64_t>(std::ceil(centre + support));
        // right is at least left + 1, so every output position has at least one tap.
        right = std::clamp<std::int64_t>(right, left + 1, std::int64_t{in});
        // The half-pixel shift moves centre into input sample index coordinates, where sample i
        // sits at i.
        centre -= 0.5f;
        Taps& t = taps[o];
        t.first = static_cast<std::uint32_t>(left);
        float sum = 0.0f;
        for (std::int64_t i = left; i < right; ++i) {
            const float w = lanczos3((static_cast<float>(i) - centre) / sratio);
            t.weights.push_back(w);
            sum += w;
        }
        // After this division the weights sum to one, so a flat input stays flat.
        for (float& w : t.weights)
            w /= sum;
    }
    return taps;
}

void accumulate_row(float* __restrict out, const float* __restrict in, float w, std::size_t n)
{
    accumulate(out, in, w, n);
}
void accumulate_row(float* __restrict out, const std::uint8_t* __restrict in, float w, std::size_t n)
{
    accumulate(out, in, w, n);
}
void accumulate_row(float* __restrict out, const std::uint16_t* __restrict in, float w, std::size_t n)
{
    accumulate(out, in, w, n);
}

namespace {

template <class T>
void store(T* out, float acc, float max)
{
    // Clamping first keeps the value within the range where round_half_up is exact.
    acc = std::clamp(acc, 0.0f, max);
    if constexpr (std::is_same_v<T, float>)
        *out = acc;
    else
        *out = round_half_up<T>(acc);
}

// The bands of one output pixel summed side by side, each in the order of its taps, so that every
// sample is the same sum as when the bands are taken one after the other.
template <std::uint32_t Bands, class T>
void horizontal_row_of(const float* in, T* out, const std::vector<Taps>& taps, float max)
{
    // With Bands fixed at compile time, acc is a small array and the band loop can unroll. Each
    // band still adds its taps in k order, as the generic loop does.
    for (std::size_t x = 0; x < taps.size(); ++x) {
        const Taps& t = taps[x];
        const float* base = in + std::size_t{t.first} * Bands;
        float acc[Bands] = {};
        for (std::size_t k = 0; k < t.weights.size(); ++k)
            for (std::uint32_t c = 0; c < Bands; ++c)
                acc[c] += base[k * Bands + c] * t.weights[k];
        for (std::uint32_t c = 0; c < Bands; ++c)
            store(out + x * Bands + c, acc[c], max);
    }
}

}  // namespace

template <class T>
void horizontal_row(const float* in, T* out, const std::vector<Taps>& taps, std::uint32_t bands, float max)
{
    // Band counts 1 to 4 use the unrolled form; any other count takes the generic loop below,
    // which gives the same sums.
    switch (bands) {
    case 1: return horizontal_row_of<1>(in, out, taps, max);
    case 2: return horizontal_row_of<2>(in, out, taps, max);
    case 3: return horizontal_row_of<3>(in, out, taps, max);
    case 4: return horizontal_row_of<4>(in, out, taps, max);
    default: break;
    }
    for (std::size_t x = 0; x < taps.size(); ++x) {
        const Taps& t = taps[x];
        const float* base = in + std::size_t{t.first} * bands;
        for (std::uint32_t c = 0; c < bands; ++c) {
            float acc = 0.0f;
            for (std::size_t k = 0; k < t.weights.size(); ++k)
                acc += base[k * bands + c] * t.weights[k];
            store(out + x * bands + c, acc, max);
        }
    }
}

template void horizontal_row<std::uint8_t>(const float*, std::uint8_t*, const std::vector<Taps>&, std::uint32_t, float);
template void horizontal_row<std::uint16_t>(const float*, std::uint16_t*, const std::vector<Taps>&, std::uint32_t,
                                            float);
template void horizontal_row<float>(const float*, float*, const std::vector<Taps>&, std::uint32_t, float);

}  // namespace vellomar::imaging::detail

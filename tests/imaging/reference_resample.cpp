/*
 * Implements the two reference resamplers. lanczos3_resample runs the detail Lanczos helpers
 * (lanczos3_taps, accumulate_row, horizontal_row) over the whole picture one output row at a time,
 * for whichever sample type the picture holds. shrink_with_libvips wraps the picture for libvips,
 * casts it to floats, and reduces it vertically then horizontally. It then checks the result's
 * size and quantises the realised floats back into the source's format.
 */
#include "reference_resample.h"

#include "imaging/detail/lanczos.h"
#include "imaging/detail/vips_support.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

// Compiled with -ffp-contract=off, as the pipeline is: a fused multiply-add would change results.

namespace vellomar::imaging {

namespace {

// mid holds one row at the source's width. For each output row y, the weighted source rows from
// t.first onward are summed into it, then horizontal_row reduces it to to.width pixels, clamped
// against max_value<T>(). For 1000 x 700 to 800 x 560 with three bands, mid has 3000 floats and
// each of the 560 rows fills 2400 destination samples.
template <class T>
std::vector<T> resample(const std::vector<T>& src, Size from, std::uint32_t bands, Size to)
{
    // Vertical pass into floats, then the horizontal pass into the picture's format.
    const auto vtaps = detail::lanczos3_taps(from.height, to.height);
    const auto htaps = detail::lanczos3_taps(from.width, to.width);
    const std::size_t row = std::size_t{from.width} * bands;
    std::vector<float> mid(row);
    std::vector<T> dst(std::size_t{to.width} * to.height * bands);
    for (std::uint32_t y = 0; y < to.height; ++y) {
        const detail::Taps& t = vtaps[y];
        // Cleared for every row because accumulate_row adds into it.
        std::fill(mid.begin(), mid.end(), 0.0f);
        for (std::size_t k = 0; k < t.weights.size(); ++k)
            detail::accumulate_row(mid.data(), src.data() + row * (t.first + k), t.weights[k], row);
        detail::horizontal_row(mid.data(), dst.data() + std::size_t{to.width} * bands * y, htaps, bands,
                               detail::max_value<T>());
    }
    return dst;
}

// Clamps each float to 0..max_value<T>() and, for integer types, rounds with std::round, which
// takes halves away from zero. So 254.5 becomes 255, and an overshoot such as 300.0 is clamped to
// the maximum before rounding.
template <class T>
std::vector<T> quantise(const std::vector<float>& in)
{
    std::vector<T> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float v = std::clamp(in[i], 0.0f, detail::max_value<T>());
        if constexpr (std::is_same_v<T, float>)
            out[i] = v;
        else
            out[i] = static_cast<T>(std::round(v));
    }
    return out;
}

}  // namespace

Image lanczos3_resample(const Image& image, Size size)
{
    // An equal size returns a copy of the picture without passing through the kernel.
    if (image.size() == size)
        return image;
    Image out{size.width, size.height, image.bands, {}};
    // The visited vector's type picks resample's T, so the result keeps the source's sample
    // format.
    std::visit([&](const auto& v) { out.samples = resample(v, image.size(), image.bands, size); }, image.samples);
    return out;
}

Result<Image> shrink_with_libvips(const Image& image, Size size)
{
    // Enlarging and a zero side are refused before libvips is touched.
    if (size.width > image.width || size.height > image.height || size.width == 0 || size.height == 0)
        return failure("shrink_with_libvips only shrinks");
    TRY(detail::ensure_vips());
    const detail::ImageRef wrapped = TRY(detail::wrap_image(image));
    using detail::ImageRef;
    using detail::take_vips_error;
    ImageRef current;
    // Both libvips passes then work on single-precision samples, and quantise does the one
    // conversion back at the end.
    if (vips_cast(wrapped.get(), current.out(), VIPS_FORMAT_FLOAT, nullptr))
        return failure(take_vips_error("unable to convert the picture to floats"));
    // reducev, then reduceh; a side that keeps its size is left alone.
    using Reduce = int (*)(VipsImage*, VipsImage**, double, ...);
    // The factor is from / to, so 1000 rows to 800 gives 1.25. On success current takes the
    // reduced image, so the horizontal call reduces the vertical call's output.
    const auto reduce = [&](Reduce op, std::uint32_t from, std::uint32_t to) -> Status {
        if (to == from)
            return {};
        ImageRef next;
        if (op(current.get(), next.out(), static_cast<double>(from) / to, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0,
               nullptr))
            return failure(take_vips_error("unable to shrink the picture"));
        current = next;
        return {};
    };
    TRY(reduce(vips_reducev, image.height, size.height));
    TRY(reduce(vips_reduceh, image.width, size.width));
    // libvips derives the output size from the factor, so the size is checked before the samples
    // are used, and a mismatch reports both sizes.
    if (static_cast<std::uint32_t>(current->Xsize) != size.width
        || static_cast<std::uint32_t>(current->Ysize) != size.height)
        return failure("the reduction produced " + std::to_string(current->Xsize) + " x "
                       + std::to_string(current->Ysize) + " pixels instead of " + std::to_string(size.width) + " x "
                       + std::to_string(size.height));
    const Image floats = TRY(detail::realise(current.get(), nullptr));
    // The image was cast to float, so float samples are expected; std::get throws
    // std::bad_variant_access for any other type.
    const auto& in = std::get<std::vector<float>>(floats.samples);
    Image out{size.width, size.height, floats.bands, {}};
    // The floats are quantised to the source's format so the result compares sample for sample
    // with the other resampler.
    switch (image.format()) {
    case SampleFormat::U8: out.samples = quantise<std::uint8_t>(in); break;
    case SampleFormat::U16: out.samples = quantise<std::uint16_t>(in); break;
    case SampleFormat::F32: out.samples = quantise<float>(in); break;
    }
    return out;
}

}  // namespace vellomar::imaging

// The signature table and every decoder it leads to, through decode_watermark on arbitrary bytes;
// then the watermark scaled as a job would for an 800 × 600 thumbnail, which must be bit for bit the
// in-memory resampling of its decoded pixels in 8-bit RGBA.
#include "imaging/detail/decode.h"
#include "imaging/image.h"
#include "reference_resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellomar::imaging;
    auto watermark = decode_watermark({data, size});
    if (!watermark)
        return 0;
    const Size s = watermark->size();
    if (s.width == 0 || s.height == 0)
        __builtin_trap();
    const auto target = watermark_target({800, 600}, s);
    if (!target)
        return 0;
    const Size fitted = fit_size(s, target->box);
    Image thumb = Image::blank({800, 600}, 3, SampleFormat::U8);
    const Position at = watermark_position(thumb.size(), fitted, *target);
    const auto rows = static_cast<std::uint32_t>(std::min<std::int64_t>(fitted.height, thumb.height - at.y));
    const auto mark = watermark->scaled(fitted, rows);
    if (!mark)
        return 0;
    if (mark->width != fitted.width || mark->height != rows || mark->bands != 4 || mark->format() != SampleFormat::U8)
        __builtin_trap();
    draw_watermark(thumb, *mark, at);

    if (std::uint64_t{s.width} * s.height <= 1'000'000) {
        auto opened = detail::open_picture_bytes({data, size});
        auto decoded = opened ? opened->decode_all() : vellomar::failure("gone");
        if (!decoded)
            __builtin_trap();  // it decoded for the scaled watermark
        const Image expected = lanczos3_resample(convert_bands(convert_format(*decoded, SampleFormat::U8), 4), fitted);
        const auto& want = std::get<std::vector<std::uint8_t>>(expected.samples);
        const auto& got = std::get<std::vector<std::uint8_t>>(mark->samples);
        if (!std::equal(got.begin(), got.end(), want.begin()))
            __builtin_trap();
    }
    return 0;
}

// The signature table and every decoder it leads to, through decode_watermark on arbitrary bytes.
#include "imaging/image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellomar::imaging;
    if (auto watermark = decode_watermark({data, size})) {
        const Size s = watermark->size();
        if (s.width == 0 || s.height == 0 || watermark->rgba().size() != std::size_t{s.width} * s.height * 4)
            __builtin_trap();
        // Scale it as a job would for an 800 × 600 thumbnail and draw it.
        if (auto target = watermark_target({800, 600}, s)) {
            const Size fitted = fit_size(s, target->box);
            if (std::uint64_t{fitted.width} * fitted.height <= 4'000'000) {
                Image thumb = Image::blank({800, 600}, 3, SampleFormat::U8);
                const Image mark = lanczos3_resample(watermark->to_image(), fitted);
                draw_watermark(thumb, mark, watermark_position(thumb.size(), mark.size(), *target));
            }
        }
    }
    return 0;
}

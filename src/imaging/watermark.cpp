#include "imaging/image.h"

#include "imaging/detail/decode.h"

namespace vellomar::imaging {

std::optional<Watermark> decode_watermark(std::span<const std::uint8_t> bytes)
{
    auto opened = detail::open_picture_bytes(bytes);
    if (!opened)
        return std::nullopt;
    auto decoded = opened->decode_all();
    if (!decoded)
        return std::nullopt;
    Image rgba = convert_bands(convert_format(*decoded, SampleFormat::U8), 4);
    Watermark watermark(rgba.size(), std::get<std::vector<std::uint8_t>>(std::move(rgba.samples)));
    if (watermark.size() == Size{})
        return std::nullopt;
    return watermark;
}

} // namespace vellomar::imaging

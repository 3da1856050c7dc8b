/*
 * Builds the thumbnail job from its steps: open the source, work out the stored-orientation
 * target, optionally reopen it shrunk, resample to the target, turn it upright, draw the
 * watermark, then save. scaled_picture and apply_watermark are internal steps; decode_picture,
 * make_thumbnail and save_image each hold a detail::VipsMessages for the whole call and put the
 * open or save prefix on any error. Errors from the internal steps travel unprefixed through TRY
 * and get their prefix once, at the public entry point.
 */
#include "imaging/thumbnail.h"

#include "imaging/detail/decode.h"
#include "imaging/detail/encode.h"
#include "imaging/detail/stream_resample.h"
#include "imaging/detail/vips_support.h"

#include <algorithm>

namespace vellomar::imaging {

namespace {

std::unexpected<std::string> open_error(const std::string& text)
{
    return failure(std::string(open_error_prefix) + text);
}

// The shrink-on-load factor of a format for a picture made into `target`, 1 when it has none.
int shrink_factor(detail::Format format, Size picture, Size target)
{
    // Only JPEG and WebP have a factor rule; every other format decodes at full size.
    switch (format) {
    case detail::Format::Jpeg: return jpeg_shrink_factor(picture, target);
    case detail::Format::WebP: return webp_shrink_factor(picture, target);
    default: return 1;
    }
}

// The picture decoded, fitted into thumbnail_box as it is seen upright and shrunk while decoding
// where its format allows. The stored pixels are scaled, and the small result is turned upright.
Result<Image> scaled_picture(const std::filesystem::path& source, ThumbnailOptions options)
{
    detail::OpenedPicture opened = TRY(detail::open_picture_file(source));
    const Orientation orientation = opened.orientation;
    const Size size = opened.size();
    // The fit is decided on the upright size and then turned back, because resampling works on the
    // stored pixels. For example, 6000 × 4000 with orientation 6 is 4000 × 6000 upright, fits as
    // 533 × 800, and gives a stored target of 800 × 533.
    const Size target = upright_size(fit_size(upright_size(size, orientation), thumbnail_box), orientation);
    // When the fit leaves the size unchanged, the whole picture is decoded and no resampling
    // happens.
    if (target == size)
        return upright(TRY(opened.decode_all()), orientation);
    if (options.shrink_on_load == ShrinkOnLoad::Allowed) {
        // The factor is computed from stored sizes. Reopening replaces `opened`, so Lanczos3 then
        // starts from the shrunk picture.
        if (const int factor = shrink_factor(opened.format, size, target); factor > 1)
            opened = TRY(detail::reopen_shrunk(opened, factor));
    }
    return upright(TRY(detail::stream_lanczos3(opened.image.get(), target, opened.watch.get())), orientation);
}

// Draws the watermark on the fitted picture. Only the watermark's rows that fall inside the thumbnail are made.
void apply_watermark(Image& thumbnail, const Watermark& watermark)
{
    const auto target = watermark_target(thumbnail.size(), watermark.size());
    if (!target)
        return;
    const Size fitted = fit_size(watermark.size(), target->box);
    const Position at = watermark_position(thumbnail.size(), fitted, *target);
    // A watermark that starts at or below the bottom edge adds no rows, so it is not scaled at
    // all.
    if (at.y >= thumbnail.height)
        return;
    // Only the visible rows are requested. For example, a thumbnail 533 high with at.y = 500 and a
    // fitted height of 60 gives 33 rows.
    const auto rows = std::min<std::int64_t>(fitted.height, thumbnail.height - at.y);
    // A null result means the watermark's pixels do not decode; the thumbnail is then kept without
    // a watermark, and this is not an error.
    if (const auto mark = watermark.scaled(fitted, static_cast<std::uint32_t>(rows)))
        draw_watermark(thumbnail, *mark, at);
}

}  // namespace

int jpeg_shrink_factor(Size picture, Size thumbnail)
{
    // Tries the largest factor first and rounds up as the decoder does. For example, 6000 × 4000
    // into 800 × 533: 8 gives 750 × 500 and 4 gives 1500 × 1000, both too small, while 2 gives
    // 3000 × 2000, so the answer is 2. The 64-bit values keep twice the thumbnail from
    // overflowing.
    for (int factor : {8, 4, 2}) {
        const auto f = static_cast<std::uint32_t>(factor);
        const std::uint64_t w = (std::uint64_t{picture.width} + f - 1) / f;
        const std::uint64_t h = (std::uint64_t{picture.height} + f - 1) / f;
        if (w >= 2ull * thumbnail.width && h >= 2ull * thumbnail.height)
            return factor;
    }
    return 1;
}

int webp_shrink_factor(Size picture, Size thumbnail)
{
    // Rounded down here, so that the decoder's rounding never takes the picture below twice the
    // thumbnail.
    int factor = 1;
    // With a zero side the loop condition would hold for every `next`.
    if (thumbnail.width == 0 || thumbnail.height == 0)
        return factor;
    // Doubles while the floored size stays at least twice the thumbnail. For example, 13000 ×
    // 13000 into 800 × 800 passes at 2, 4 and 8 (1625) and fails at 16 (812), so the answer is 8.
    for (std::uint64_t next = 2;
         picture.width / next >= 2ull * thumbnail.width && picture.height / next >= 2ull * thumbnail.height; next *= 2)
        factor = static_cast<int>(next);
    return factor;
}

Result<Image> decode_picture(const std::filesystem::path& source)
{
    // The guard spans both opening and decoding.
    const detail::VipsMessages messages;
    auto opened = detail::open_picture_file(source);
    if (!opened)
        return open_error(opened.error());
    auto image = opened->decode_all();
    if (!image)
        return open_error(image.error());
    return std::move(*image);
}

Result<Image> make_thumbnail(const std::filesystem::path& source, const Watermark* watermark, ThumbnailOptions options)
{
    const detail::VipsMessages messages;
    auto thumbnail = scaled_picture(source, options);
    if (!thumbnail)
        return open_error(thumbnail.error());
    if (watermark)
        apply_watermark(*thumbnail, *watermark);
    return std::move(*thumbnail);
}

Status save_image(const Image& image, const std::filesystem::path& destination)
{
    const detail::VipsMessages messages;
    if (auto saved = detail::save_picture(image, destination); !saved)
        return failure(std::string(save_error_prefix) + saved.error());
    return {};
}

Status generate_thumbnail(const std::filesystem::path& source, const std::filesystem::path& destination,
                          const Watermark* watermark, ThumbnailOptions options)
{
    // make_thumbnail's errors already carry the open prefix, and save_image adds the save prefix.
    return save_image(TRY(make_thumbnail(source, watermark, options)), destination);
}

Status generate_thumbnail(const std::filesystem::path& source, const std::filesystem::path& destination,
                          const Watermark* watermark)
{
    // Default options allow shrink-on-load.
    return generate_thumbnail(source, destination, watermark, ThumbnailOptions{});
}

}  // namespace vellomar::imaging

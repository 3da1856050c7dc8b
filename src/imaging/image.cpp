/*
 * Pixel work on Image: fitting a size into a box, sizing, placing and blending a watermark,
 * turning stored pixels upright, and converting sample formats and band counts. Samples sit in a
 * variant of vectors, interleaved by band in rows, and every access computes (y * width + x) *
 * bands + c. draw_watermark chains read_rgba8, blend_pixel and write_rgba8, so any format and band
 * layout is blended as 8-bit RGBA and written back in its own format.
 */
#include "imaging/image.h"

#include "imaging/detail/lanczos.h"
#include "imaging/detail/samples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

// This file is compiled with -ffp-contract=off: the blending rule and the resampling are defined
// operation by operation in single precision, and a fused multiply-add would change results.

namespace vellomar::imaging {

namespace {

using detail::convert_sample;

// The integer weights sum to 10000 and the result is truncated: pure red (255, 0, 0) gives 2126 *
// 255 / 10000 = 54.2, so 54.
std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

// NaN and values at or below zero give 0, since !(v > 0.0) holds for NaN; values at or above 2^32
// - 1 saturate, and the rest are truncated.
std::uint32_t saturate_u32(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// NaN gives 0 and values beyond plus or minus 2^63 saturate; the rest are truncated toward zero.
std::int64_t saturate_i64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace

// The smaller ratio makes both sides fit. For 4000x3000 in a 200x200 box the ratio is 0.05, giving
// 200x150; for 3000x1 the height rounds to 0 and is raised to 1. A box side of 0 gives ratio 0 and
// a 1x1 result. Equal sizes and pictures with a zero side come back unchanged.
Size fit_size(Size picture, Size box)
{
    if (picture == box)
        return picture;
    if (picture.width == 0 || picture.height == 0)
        return picture;
    const double ratio =
        std::min(static_cast<double>(box.width) / picture.width, static_cast<double>(box.height) / picture.height);
    auto side = [&](std::uint32_t v) {
        double r = std::round(static_cast<double>(v) * ratio);
        return std::max<std::uint32_t>(saturate_u32(r), 1);
    };
    return {side(picture.width), side(picture.height)};
}

// Samples start at zero; bands are not checked.
Image Image::blank(Size size, std::uint32_t bands, SampleFormat format)
{
    Image image{size.width, size.height, bands, {}};
    const std::size_t n = image.sample_count();
    switch (format) {
    case SampleFormat::U8: image.samples = std::vector<std::uint8_t>(n); break;
    case SampleFormat::U16: image.samples = std::vector<std::uint16_t>(n); break;
    case SampleFormat::F32: image.samples = std::vector<float>(n); break;
    }
    return image;
}

// No bounds check. The value is not scaled, so U16 samples read 0 to 65535 and F32 read whatever
// is stored.
double Image::sample(std::uint32_t x, std::uint32_t y, std::uint32_t c) const
{
    const std::size_t i = (std::size_t{y} * width + x) * bands + c;
    return std::visit([i](const auto& v) { return static_cast<double>(v[i]); }, samples);
}

// Source-over with straight, non-premultiplied colour in single precision, truncating rather than
// rounding. With the bottom fully transparent, ao equals fa and each channel is the top's own
// value, up to float error and that truncation.
Rgba8 blend_pixel(Rgba8 bottom, Rgba8 top)
{
    if (top.a == 0)
        return bottom;
    if (top.a == 255)
        return top;
    const float max = 255.0f;
    const float fa = static_cast<float>(top.a) / max;
    const float ba = static_cast<float>(bottom.a) / max;
    const float ao = (fa + ba) - fa * ba;
    if (ao == 0.0f)
        return bottom;
    auto truncate = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    auto channel = [&](std::uint8_t cb, std::uint8_t ct) {
        const float under = (static_cast<float>(cb) / max) * ba * (1.0f - fa);
        const float over = (static_cast<float>(ct) / max) * fa;
        return truncate((under + over) / ao * max);
    };
    return {channel(bottom.r, top.r), channel(bottom.g, top.g), channel(bottom.b, top.b), truncate(ao * max)};
}

// Grey is copied to all three colours and a missing alpha reads 255; with four or more bands only
// the first four count. Samples pass through convert_sample, so U16 maps by (v + 128) / 257 and
// floats are clamped to [0, 1] first.
Rgba8 read_rgba8(const Image& image, std::uint32_t x, std::uint32_t y)
{
    const std::size_t i = (std::size_t{y} * image.width + x) * image.bands;
    return std::visit(
        [&](const auto& v) {
            auto at = [&](std::size_t k) { return convert_sample<std::uint8_t>(v[i + k]); };
            switch (image.bands) {
            case 1: return Rgba8{at(0), at(0), at(0), 255};
            case 2: return Rgba8{at(0), at(0), at(0), at(1)};
            case 3: return Rgba8{at(0), at(1), at(2), 255};
            default: return Rgba8{at(0), at(1), at(2), at(3)};
            }
        },
        image.samples);
}

// Writing to grey keeps only luma, and one- or three-band pictures drop alpha. Values are widened
// by convert_sample: 200 becomes 200 * 257 = 51400 in U16 and 200 / max in F32.
void write_rgba8(Image& image, std::uint32_t x, std::uint32_t y, Rgba8 p)
{
    const std::size_t i = (std::size_t{y} * image.width + x) * image.bands;
    std::visit(
        [&](auto& v) {
            using T = typename std::decay_t<decltype(v)>::value_type;
            auto put = [&](std::size_t k, std::uint8_t value) { v[i + k] = convert_sample<T>(value); };
            switch (image.bands) {
            case 1: put(0, luma(p.r, p.g, p.b)); break;
            case 2:
                put(0, luma(p.r, p.g, p.b));
                put(1, p.a);
                break;
            case 3:
                put(0, p.r);
                put(1, p.g);
                put(2, p.b);
                break;
            default:
                put(0, p.r);
                put(1, p.g);
                put(2, p.b);
                put(3, p.a);
                break;
            }
        },
        image.samples);
}

// The mark takes a quarter of the thumbnail's width, truncated, and keeps its aspect. A 200-wide
// thumbnail and a 400x100 mark give 50 and quotient 0.125, so the height is 12.5, truncated to 12;
// margins are 5%, so 10. A thumbnail under 4 pixels wide gives width 0 and no target.
std::optional<WatermarkTarget> watermark_target(Size thumbnail, Size watermark)
{
    if (watermark.width == 0 || watermark.height == 0)
        return std::nullopt;
    const std::uint32_t tw = saturate_u32(static_cast<double>(thumbnail.width) * 0.25);
    if (tw == 0)
        return std::nullopt;
    const double quotient = static_cast<double>(tw) / static_cast<double>(watermark.width);
    const std::uint32_t th = saturate_u32(static_cast<double>(watermark.height) * quotient);
    if (th == 0)
        return std::nullopt;
    return WatermarkTarget{{tw, th},
                           saturate_i64(static_cast<double>(thumbnail.width) * 0.05),
                           saturate_i64(static_cast<double>(thumbnail.height) * 0.05)};
}

// Bottom-right corner less the margins, never below 0: a 200x150 thumbnail, 50x12 mark and margins
// 10 and 7 put the mark at (140, 131).
Position watermark_position(Size thumbnail, Size scaled, const WatermarkTarget& target)
{
    // Saturating arithmetic: the operands are at most 2^32 and the margins small, but stay defined.
    auto place = [](std::uint32_t outer, std::uint32_t inner, std::int64_t margin) {
        const std::int64_t v = std::int64_t{outer} - (std::int64_t{inner} + margin);
        return std::max<std::int64_t>(v, 0);
    };
    return {place(thumbnail.width, scaled.width, target.margin_x),
            place(thumbnail.height, scaled.height, target.margin_y)};
}

// Positions off the thumbnail draw nothing, and the mark is clipped at the right and bottom edges.
// Each covered pixel makes a round trip through 8 bits, so U16 or F32 thumbnails are quantised
// under the whole mark, even where it is fully transparent.
void draw_watermark(Image& thumbnail, const Image& mark, Position at)
{
    if (at.x < 0 || at.y < 0 || at.x >= thumbnail.width || at.y >= thumbnail.height)
        return;
    const auto x0 = static_cast<std::uint32_t>(at.x);
    const auto y0 = static_cast<std::uint32_t>(at.y);
    const std::uint32_t w = std::min<std::uint32_t>(mark.width, thumbnail.width - x0);
    const std::uint32_t h = std::min<std::uint32_t>(mark.height, thumbnail.height - y0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgba8 top = read_rgba8(mark, x, y);
            const Rgba8 bottom = read_rgba8(thumbnail, x0 + x, y0 + y);
            write_rgba8(thumbnail, x0 + x, y0 + y, blend_pixel(bottom, top));
        }
}

// Orientations 5 to 8 swap the sides; any other value, valid or not, leaves them as stored.
Size upright_size(Size stored, Orientation orientation)
{
    if (orientation >= 5 && orientation <= 8)
        return {stored.height, stored.width};
    return stored;
}

// Values outside 2 to 8, 1 included, return the picture untouched.
Image upright(Image stored, Orientation orientation)
{
    if (orientation < 2 || orientation > 8)
        return stored;
    const std::int64_t w = stored.width;
    const std::int64_t h = stored.height;
    // The stored pixel that upright pixel (x, y) shows is first + x * step_x + y * step_y, counted
    // in pixels of the stored rows.
    struct Walk {
        std::int64_t first, step_x, step_y;
    };
    const Walk walk = [&]() -> Walk {
        switch (orientation) {
        case 2: return {w - 1, -1, w};
        case 3: return {h * w - 1, -1, -w};
        case 4: return {(h - 1) * w, 1, -w};
        case 5: return {0, w, 1};
        // For a stored picture 3 wide and 2 high, first = 3 and step_x = -3, so upright (0, 0)
        // shows stored (0, 1) and upright (1, 0) shows stored (0, 0): upright row 0 reads stored
        // column 0 from bottom to top.
        case 6: return {(h - 1) * w, -w, 1};
        case 7: return {h * w - 1, -w, -1};
        default: return {w - 1, w, -1};
        }
    }();
    const Size size = upright_size(stored.size(), orientation);
    Image turned{size.width, size.height, stored.bands, {}};
    const std::size_t bands = stored.bands;
    std::visit(
        [&](const auto& from) {
            using Samples = std::decay_t<decltype(from)>;
            Samples to(from.size());
            auto* out = to.data();
            for (std::int64_t y = 0; y < size.height; ++y) {
                // For orientations 2 to 8 the walk stays within 0 .. w * h - 1, so the cast to
                // size_t below never sees a negative index.
                std::int64_t at = walk.first + y * walk.step_y;
                for (std::int64_t x = 0; x < size.width; ++x, at += walk.step_x, out += bands)
                    std::copy_n(from.data() + static_cast<std::size_t>(at) * bands, bands, out);
            }
            turned.samples = std::move(to);
        },
        stored.samples);
    return turned;
}

// Same format gives a copy. Otherwise U16 to U8 rounds by (v + 128) / 257, floats are clamped to
// [0, 1] and rounded, and integers become floats by dividing by their format's maximum.
Image convert_format(const Image& image, SampleFormat format)
{
    if (image.format() == format)
        return image;
    Image out = Image::blank(image.size(), image.bands, format);
    std::visit(
        [&](auto& dst) {
            using To = typename std::decay_t<decltype(dst)>::value_type;
            std::visit(
                [&](const auto& src) {
                    for (std::size_t i = 0; i < src.size(); ++i)
                        dst[i] = convert_sample<To>(src[i]);
                },
                image.samples);
        },
        out.samples);
    return out;
}

// Grey from colour uses weights 0.2126, 0.7152 and 0.0722: integer formats truncate, floats are
// not clamped. A missing alpha is filled with the format's maximum. Targets of four or more bands
// get colour and alpha in the first four, and any further bands stay zero.
Image convert_bands(const Image& image, std::uint32_t bands)
{
    if (image.bands == bands)
        return image;
    Image out = Image::blank(image.size(), bands, image.format());
    std::visit(
        [&](auto& dst) {
            using T = typename std::decay_t<decltype(dst)>::value_type;
            const auto& src = std::get<std::vector<T>>(image.samples);
            const float max = detail::max_value<T>();
            const std::size_t pixels = std::size_t{image.width} * image.height;
            for (std::size_t p = 0; p < pixels; ++p) {
                const T* s = src.data() + p * image.bands;
                T* d = dst.data() + p * bands;
                const bool colour = image.bands >= 3;
                const T alpha = image.has_alpha() ? s[image.bands - 1] : static_cast<T>(max);
                T grey;
                if (!colour)
                    grey = s[0];
                else if constexpr (std::is_same_v<T, float>)
                    grey = 0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2];
                else
                    grey = static_cast<T>((2126ull * s[0] + 7152ull * s[1] + 722ull * s[2]) / 10000ull);
                switch (bands) {
                case 1: d[0] = grey; break;
                case 2:
                    d[0] = grey;
                    d[1] = alpha;
                    break;
                case 3:
                    for (int c = 0; c < 3; ++c)
                        d[c] = colour ? s[c] : grey;
                    break;
                default:
                    for (int c = 0; c < 3; ++c)
                        d[c] = colour ? s[c] : grey;
                    d[3] = alpha;
                    break;
                }
            }
        },
        out.samples);
    return out;
}

}  // namespace vellomar::imaging

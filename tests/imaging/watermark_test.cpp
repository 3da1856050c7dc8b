/*
 * Checks the watermark pipeline piece by piece, using hand-worked numbers. The geometry tests take
 * a thumbnail and a watermark size through three calls in order. watermark_target picks a box, or
 * none. fit_size scales the watermark into that box, and watermark_position places the result.
 * Other tests cover the per-pixel blend, conversion of each sample format to and from 8-bit RGBA,
 * and clipping in draw_watermark. The last tests compare a decoded watermark's scaled() output
 * with a resampling done in memory, and show that scaled images are cached per size, shared across
 * copies and threads, and released once no caller holds them.
 */
#include "fixtures.h"
#include "reference_resample.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace vellomar::imaging {
namespace {

// Worked examples and edge cases for the watermark's geometry.
struct GeometryCase {
    Size thumbnail;
    Size watermark;
    std::optional<Size> box;  // tw × th, none when no watermark is drawn
    Size scaled;              // w1 × h1
    // Expected top-left corner of the scaled watermark inside the thumbnail; ignored when box is
    // empty.
    Position position;
};

// gtest prints this for a failing parameter, so a failure names the two input sizes rather than
// raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << "thumbnail " << c.thumbnail.width << " x " << c.thumbnail.height << ", watermark " << c.watermark.width
        << " x " << c.watermark.height;
}

class WatermarkGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(WatermarkGeometry, SitsNearTheBottomRightCorner)
{
    const GeometryCase& c = GetParam();
    // The box comes from the inputs alone; fit_size and watermark_position below build on it in
    // that order.
    const auto target = watermark_target(c.thumbnail, c.watermark);
    ASSERT_EQ(target.has_value(), c.box.has_value());
    // A case with no box ends here, once it has checked that no target was produced; scaled and
    // position are left empty.
    if (!target)
        return;
    EXPECT_EQ(target->box, *c.box);
    // Scaling runs from the computed box, not from the expected one, so a wrong box and a wrong
    // fit fail as separate expectations.
    const Size scaled = fit_size(c.watermark, target->box);
    EXPECT_EQ(scaled, c.scaled);
    EXPECT_EQ(watermark_position(c.thumbnail, scaled, *target), c.position);
}

// In these expectations, x = width − w1 − margin_x and y = height − h1 − margin_y, clamped at 0.
// For example, 800 − 200 − 40 = 560 and 600 − 100 − 30 = 470. For the 1000 × 333 case, 66 × 1000 /
// 333 ≈ 198.2, so w1 becomes 198 and x becomes 562.
INSTANTIATE_TEST_SUITE_P(Cases, WatermarkGeometry,
                         ::testing::Values(
                             // 4000 × 3000 → 800 × 600, 1000 × 500 watermark: tw 200, th 100, at (560, 470).
                             GeometryCase{{800, 600}, {1000, 500}, Size{200, 100}, {200, 100}, {560, 470}},
                             // 1000 × 333 watermark: tw 200, th 66, scaled to 198 × 66 at (562, 504).
                             GeometryCase{{800, 600}, {1000, 333}, Size{200, 66}, {198, 66}, {562, 504}},
                             // 600 × 800 thumbnail: 150 × 75 at (420, 685).
                             GeometryCase{{600, 800}, {1000, 500}, Size{150, 75}, {150, 75}, {420, 685}},
                             // 4000 × 10 → 800 × 2: my = 0, so y = 0 and x = 560.
                             GeometryCase{{800, 2}, {1000, 500}, Size{200, 100}, {200, 100}, {560, 0}},
                             // 10 × 4000 → 2 × 800: tw = 0, no watermark.
                             GeometryCase{{2, 800}, {1000, 500}, std::nullopt, {}, {}},
                             // A watermark taller than the thumbnail: 200 × 2000 from y = 0 at x = 560.
                             GeometryCase{{800, 100}, {100, 1000}, Size{200, 2000}, {200, 2000}, {560, 0}},
                             // th truncates to 0: a very wide watermark.
                             GeometryCase{{800, 600}, {1000, 4}, std::nullopt, {}, {}},
                             // 800 × 533: my = 26.65 → 26.
                             GeometryCase{{800, 533}, {400, 200}, Size{200, 100}, {200, 100}, {560, 407}}),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) {
                             // Formats a size as WxH for the generated test names.
                             const auto side = [](Size s) {
                                 return std::to_string(s.width) + "x" + std::to_string(s.height);
                             };
                             // The leading index keeps each generated name unique, as gtest
                             // requires, whatever the sizes.
                             return std::to_string(info.index) + "_thumbnail_" + side(info.param.thumbnail)
                                    + "_watermark_" + side(info.param.watermark);
                         });

TEST(WatermarkTarget, MarginsTruncateTowardZero)
{
    // 533 × 0.05 = 26.65 and margin_y is 26, so the fraction is dropped; 800 gives exactly 40.
    const auto t = watermark_target({800, 533}, {400, 200});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->margin_x, 40);
    EXPECT_EQ(t->margin_y, 26);
}

TEST(BlendPixel, HalfWhiteOverOpaqueBlackGivesGrey128AndAlpha254)
{
    // fa = 128/255 and ba = 1, so ao = fa + 1 − fa, which should be 1. The stored alpha is ao ×
    // 255 cut to an integer, and the expected 254 shows that ao lands just under 1 in float. The
    // colour is fa × 255, which gives 128.
    const Rgba8 out = blend_pixel({0, 0, 0, 255}, {255, 255, 255, 128});
    EXPECT_EQ(out, (Rgba8{128, 128, 128, 254}));
}

TEST(BlendPixel, TransparentAndOpaqueWatermarkPixels)
{
    // With a watermark alpha of 0 the bottom pixel comes back unchanged. With 255, fa = 1 makes ao
    // = 1 and the colour equals the watermark's, so the top pixel replaces the bottom one.
    EXPECT_EQ(blend_pixel({10, 20, 30, 40}, {200, 100, 50, 0}), (Rgba8{10, 20, 30, 40}));
    EXPECT_EQ(blend_pixel({10, 20, 30, 40}, {200, 100, 50, 255}), (Rgba8{200, 100, 50, 255}));
}

TEST(BlendPixel, OverTransparentBottomKeepsTheWatermarkColour)
{
    // ba = 0: ao = fa, the colour is ct (up to truncation).
    const Rgba8 out = blend_pixel({0, 0, 0, 0}, {100, 150, 200, 100});
    // Division by ao = fa can lose one step when cast, hence the tolerance of one on each colour.
    EXPECT_NEAR(out.r, 100, 1);
    EXPECT_NEAR(out.g, 150, 1);
    EXPECT_NEAR(out.b, 200, 1);
    EXPECT_EQ(out.a, 100);
}

TEST(BlendPixel, MatchesTheFormulaInSinglePrecision)
{
    // at starts at 1, because at = 0 with ab = 0 would make ao zero and the quotient undefined.
    // The steps of 15 and 51 reach both 0 and 255 for ab and c. The watermark colour is 255 − c,
    // so the two layers always differ.
    for (int at = 1; at < 255; at += 7)
        for (int ab = 0; ab < 256; ab += 15)
            for (int c = 0; c < 256; c += 51) {
                const float fa = static_cast<float>(at) / 255.0f;
                const float ba = static_cast<float>(ab) / 255.0f;
                // volatile makes each intermediate a real single-precision value, so the compiler
                // cannot keep extra precision or fuse operations. The reference then matches
                // blend_pixel bit for bit.
                volatile float product = fa * ba;
                const float ao = (fa + ba) - product;
                volatile float under = (static_cast<float>(c) / 255.0f) * ba;
                volatile float under2 = under * (1.0f - fa);
                volatile float over = (static_cast<float>(255 - c) / 255.0f) * fa;
                volatile float sum = under2 + over;
                volatile float quotient = sum / ao;
                // The float-to-byte cast truncates, so values like 127.9 give 127, as the blend
                // must give too.
                const auto colour = static_cast<std::uint8_t>(quotient * 255.0f);
                const Rgba8 out =
                    blend_pixel({static_cast<std::uint8_t>(c), 0, 0, static_cast<std::uint8_t>(ab)},
                                {static_cast<std::uint8_t>(255 - c), 0, 0, static_cast<std::uint8_t>(at)});
                EXPECT_EQ(out.r, colour) << at << " " << ab << " " << c;
                EXPECT_EQ(out.a, static_cast<std::uint8_t>(ao * 255.0f));
            }
}

TEST(PixelFormats, ThroughEightBitRgba)
{
    // A one-band image stores luminance, so red writes only its weighted share.
    Image grey = Image::blank({1, 1}, 1, SampleFormat::U8);
    write_rgba8(grey, 0, 0, {255, 0, 0, 255});
    EXPECT_EQ(std::get<0>(grey.samples)[0], 54);  // 0.2126 × 255 truncated
    // Equal channels survive the trip through grey. With no alpha band, the read reports an opaque
    // 255.
    write_rgba8(grey, 0, 0, {77, 77, 77, 255});
    EXPECT_EQ(read_rgba8(grey, 0, 0), (Rgba8{77, 77, 77, 255}));

    // 8-bit values widen by a factor of 257: 1 → 257 and 4 → 1028.
    Image wide = Image::blank({1, 1}, 4, SampleFormat::U16);
    write_rgba8(wide, 0, 0, {1, 2, 3, 4});
    EXPECT_EQ(std::get<1>(wide.samples), (std::vector<std::uint16_t>{257, 514, 771, 1028}));
    std::get<1>(wide.samples) = {65535, 32767, 128, 0};
    // Reading narrows back to 8 bits: 65535 → 255, 32767 → 127 and 128 → 0.
    EXPECT_EQ(read_rgba8(wide, 0, 0), (Rgba8{255, 127, 0, 0}));

    // Float samples hold value/255, so 51 becomes 0.2. Three bands drop the alpha of 10, and the
    // read reports 255.
    Image rgb = Image::blank({1, 1}, 3, SampleFormat::F32);
    write_rgba8(rgb, 0, 0, {255, 51, 0, 10});
    EXPECT_FLOAT_EQ(std::get<2>(rgb.samples)[1], 0.2f);
    EXPECT_EQ(read_rgba8(rgb, 0, 0), (Rgba8{255, 51, 0, 255}));
}

TEST(DrawWatermark, ClipsAtTheRightAndBottomEdges)
{
    // Blank images start with every sample at zero, so all thumbnail pixels begin black.
    Image thumb = Image::blank({10, 6}, 3, SampleFormat::U8);
    Image mark = Image::blank({5, 5}, 4, SampleFormat::U8);
    // Setting every sample, alpha included, to 255 makes the mark opaque white.
    for (auto& v : std::get<0>(mark.samples))
        v = 255;
    // Placed at (7, 3), only a 3 × 3 part of the 5 × 5 mark fits in the 10 × 6 thumbnail; the rest
    // must be clipped without writing out of bounds.
    draw_watermark(thumb, mark, {7, 3});
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 7 && y >= 3;
            EXPECT_EQ(read_rgba8(thumb, x, y).r, inside ? 255 : 0) << x << "," << y;
        }
}

TEST(DrawWatermark, SixteenBitPixelsUnderATransparentWatermarkPassThroughEightBits)
{
    // Only the first pixel lies under the 1 × 1 mark; the second is a control.
    Image thumb = Image::blank({2, 1}, 1, SampleFormat::U16);
    std::get<1>(thumb.samples) = {1000, 1000};
    Image mark = Image::blank({1, 1}, 4, SampleFormat::U8);  // fully transparent
    // Even with nothing visible to add, a covered pixel is read as 8-bit RGBA and written back, so
    // it loses its 16-bit precision.
    draw_watermark(thumb, mark, {0, 0});
    EXPECT_EQ(std::get<1>(thumb.samples)[0], 4 * 257);  // 1000 → 4 → 1028
    EXPECT_EQ(std::get<1>(thumb.samples)[1], 1000);     // outside the drawn rectangle
}

// The scaled watermark against the definition: the decoded picture turned into 8-bit RGBA, then
// resampled in memory, for every pixel format a watermark may decode to.
struct ScaledCase {
    std::string name;
    Image picture;
    std::string ext;
    Size fitted;
    // How many top rows of the fitted image scaled() is asked to produce.
    std::uint32_t rows;
};

void PrintTo(const ScaledCase& c, std::ostream* os) { *os << c.name; }

class ScaledWatermark : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledWatermark, IsTheInMemoryResamplingOfItsRgbaPixels)
{
    const ScaledCase& c = GetParam();
    // The picture is encoded in the given format and decoded again, so the test covers what the
    // decoder yields for each band count and sample type.
    auto wm = decode_watermark(testing::encode_bytes(c.picture, c.ext));
    ASSERT_TRUE(wm);
    const auto scaled = wm->scaled(c.fitted, c.rows);
    ASSERT_TRUE(scaled);
    // The reference converts to 8 bits, then to four bands, then resamples the whole fitted size.
    const Image rgba = convert_bands(convert_format(c.picture, SampleFormat::U8), 4);
    const Image expected = lanczos3_resample(rgba, c.fitted);
    // Only min(rows, fitted height) rows come back. The "top_rows" case asks for 100 of 2000.
    ASSERT_EQ(scaled->size(), (Size{c.fitted.width, std::min(c.rows, c.fitted.height)}));
    const auto& want = std::get<std::vector<std::uint8_t>>(expected.samples);
    // The expected samples are taken as a prefix of the same length, which works because the test
    // treats rows as stored top to bottom.
    const std::vector<std::uint8_t> top(want.begin(),
                                        want.begin() + static_cast<std::ptrdiff_t>(scaled->sample_count()));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(scaled->samples), top);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ScaledWatermark,
    ::testing::Values(
        ScaledCase{"grey8", testing::pattern({1000, 500}, 1, SampleFormat::U8), "png", {200, 100}, 100},
        ScaledCase{"grey_alpha16", testing::pattern({640, 480}, 2, SampleFormat::U16), "png", {200, 150}, 150},
        ScaledCase{"rgb8", testing::pattern({999, 333}, 3, SampleFormat::U8), "png", {198, 66}, 66},
        ScaledCase{"rgba16", testing::pattern({700, 900}, 4, SampleFormat::U16), "png", {150, 193}, 193},
        ScaledCase{"rgb_float", testing::pattern({300, 200}, 3, SampleFormat::F32), "tif", {150, 100}, 100},
        ScaledCase{"enlarged", testing::pattern({50, 25}, 4, SampleFormat::U8), "png", {200, 100}, 100},
        ScaledCase{"same_size", testing::pattern({200, 80}, 2, SampleFormat::U8), "png", {200, 80}, 80},
        // Taller than the thumbnail: only the rows that can be drawn.
        ScaledCase{"top_rows", testing::pattern({100, 1000}, 4, SampleFormat::U8), "png", {200, 2000}, 100},
        ScaledCase{"same_size_top_rows", testing::pattern({60, 500}, 1, SampleFormat::U8), "png", {60, 500}, 7}),
    [](const ::testing::TestParamInfo<ScaledCase>& info) { return info.param.name; });

TEST(ScaledWatermark, IsMadeOncePerSizeAndSharedByEveryJob)
{
    auto wm = decode_watermark(testing::encode_bytes(testing::pattern({1000, 500}, 4, SampleFormat::U8), "png"));
    ASSERT_TRUE(wm);
    // The copy and the original return the same image below, so copies share one cache.
    const Watermark copy = *wm;
    std::vector<std::shared_ptr<const Image>> seen(8);
    {
        // jthread joins when the block ends, so every slot of seen is filled before the checks
        // run.
        std::vector<std::jthread> jobs;
        for (std::size_t i = 0; i < seen.size(); ++i)
            jobs.emplace_back([&, i] { seen[i] = (i % 2 ? copy : *wm).scaled({200, 100}, 100); });
    }
    for (const auto& s : seen) {
        ASSERT_TRUE(s);
        // One pointer for all eight results shows the image was made once and shared.
        EXPECT_EQ(s.get(), seen[0].get());
    }
    const auto portrait = wm->scaled({150, 75}, 75);
    ASSERT_TRUE(portrait);
    EXPECT_NE(portrait.get(), seen[0].get());
    // Asking for another size did not evict 200 × 100; the same object comes back.
    EXPECT_EQ(wm->scaled({200, 100}, 100).get(), seen[0].get());
}

TEST(ScaledWatermark, KeepsOnlyTheLastFewSizes)
{
    // An import of pictures of many shapes does not pile up scaled watermarks.
    auto wm = decode_watermark(testing::encode_bytes(testing::pattern({400, 200}, 4, SampleFormat::U8), "png"));
    ASSERT_TRUE(wm);
    auto first = wm->scaled({200, 100}, 100);
    // The weak_ptr watches the image without keeping it alive.
    const std::weak_ptr<const Image> watch = first;
    // Forty other sizes are requested, after which the cache no longer holds the first one.
    for (std::uint32_t w = 100; w < 140; ++w)
        ASSERT_TRUE(wm->scaled({w, w / 2}, w / 2));
    // first still owns the image, so the cache's drop does not free it while a job uses it.
    EXPECT_FALSE(watch.expired());  // a job holding it keeps it
    first.reset();
    // With the last owner gone the image is freed, which shows the cache itself held no reference.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vellomar::imaging

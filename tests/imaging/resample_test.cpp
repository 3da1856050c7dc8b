/*
 * Checks the Lanczos3 resampling in layers. The in-memory reference is tested against solid
 * colours, ringing, libvips' reduction and an independent double-precision textbook kernel. The
 * streaming thumbnail job is then compared with that reference bit for bit. The file also fixes
 * the JPEG and WebP shrink-on-load factors with worked sizes, bounds the error shrink-on-load adds
 * against a full decode, and checks the rounding helper against std::round. max_abs_diff and psnr8
 * expect two pictures of equal size and band count.
 */
#include "fixtures.h"
#include "reference_resample.h"
#include "imaging/detail/lanczos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace vellomar::imaging {
namespace {

using testing::pattern;
using testing::solid;
using testing::TempDir;

double max_abs_diff(const Image& a, const Image& b)
{
    double worst = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            for (std::uint32_t c = 0; c < a.bands; ++c)
                worst = std::max(worst, std::abs(a.sample(x, y, c) - b.sample(x, y, c)));
    return worst;
}

double psnr8(const Image& a, const Image& b)
{
    double sum = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            for (std::uint32_t c = 0; c < a.bands; ++c) {
                const double d = a.sample(x, y, c) - b.sample(x, y, c);
                sum += d * d;
            }
    const double mse = sum / static_cast<double>(a.sample_count());
    // The PSNR uses an 8-bit peak of 255 over every sample; identical pictures give 99 instead of
    // the infinite log of a zero error.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(Lanczos3, KeepsASolidColourInEveryFormat)
{
    // Normalised weights sum to 1, so a flat input stays flat at every size, including enlargement
    // to 800 x 600 and reduction to a single pixel.
    for (const Size to : {Size{800, 600}, Size{37, 13}, Size{1, 1}}) {
        const Image u8 = lanczos3_resample(solid({400, 300}, {17, 200, 255}, SampleFormat::U8), to);
        EXPECT_EQ(u8.size(), to);
        EXPECT_EQ(read_rgba8(u8, to.width / 2, to.height / 2), (Rgba8{17, 200, 255, 255}));
        const Image u16 = lanczos3_resample(solid({400, 300}, {1234, 65535}, SampleFormat::U16), to);
        EXPECT_EQ(u16.sample(0, 0, 0), 1234);
        EXPECT_EQ(u16.sample(to.width - 1, to.height - 1, 1), 65535);
        const Image f = lanczos3_resample(solid({400, 300}, {0.25}, SampleFormat::F32), to);
        EXPECT_NEAR(f.sample(0, 0, 0), 0.25, 1e-6);
    }
}

TEST(Lanczos3, OnePixelFillsTheBox)
{
    // A 1 x 1 source enlarges to the whole 800 x 800 box, far corner included, with its one
    // colour.
    const Image out = lanczos3_resample(solid({1, 1}, {9, 8, 7, 6}, SampleFormat::U8), thumbnail_box);
    EXPECT_EQ(out.size(), thumbnail_box);
    EXPECT_EQ(read_rgba8(out, 799, 799), (Rgba8{9, 8, 7, 6}));
}

TEST(Lanczos3, ClampsOvershootToTheFormatsRange)
{
    // A hard edge rings with Lanczos; the results stay in 0..255 and 0..1.
    Image edge = Image::blank({8, 1}, 1, SampleFormat::U8);
    for (std::uint32_t x = 4; x < 8; ++x)
        std::get<0>(edge.samples)[x] = 255;
    // The step lies between x = 3 and x = 4, and the row is enlarged eight times. Each end's
    // window covers only one side of the step, so the ends must come out exactly 0 and 255.
    const Image up = lanczos3_resample(edge, {64, 1});
    for (std::uint32_t x = 0; x < 64; ++x) {
        EXPECT_GE(up.sample(x, 0, 0), 0);
        EXPECT_LE(up.sample(x, 0, 0), 255);
    }
    EXPECT_EQ(up.sample(0, 0, 0), 0);
    EXPECT_EQ(up.sample(63, 0, 0), 255);
}

TEST(Lanczos3, AgreesWithLibvipsLanczos3Reduction)
{
    // Our kernel is the one libvips' reducev/reduceh use with gap 0; the two differ only in how
    // they treat the edges and quantise the kernel's position.
    const Image picture = pattern({1000, 700}, 3, SampleFormat::U8);
    // Three shrinks, one of them with a different ratio per axis (1000 x 700 to 97 x 31). 40 dB
    // leaves room for the edge and position differences the comment above names.
    for (const Size to : {Size{800, 560}, Size{250, 175}, Size{97, 31}}) {
        const Image ours = lanczos3_resample(picture, to);
        auto theirs = shrink_with_libvips(picture, to);
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_GT(psnr8(ours, *theirs), 40.0) << to.width;
    }
}

// A textbook separable Lanczos3 in double precision, written apart from the resampler: the
// kernel widened by the ratio when shrinking, each window cut at the picture's edges and its
// weights divided by their sum.
double textbook_lanczos3(double x)
{
    // The limit at 0 is 1; returning it avoids computing 0/0.
    if (x == 0.0)
        return 1.0;
    if (std::abs(x) >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    // This is a sin(pi x) sin(pi x / a) / (pi x)^2 with a = 3.
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

std::vector<std::vector<std::pair<std::uint32_t, double>>> textbook_weights(std::uint32_t in, std::uint32_t out)
{
    std::vector<std::vector<std::pair<std::uint32_t, double>>> rows(out);
    const double ratio = static_cast<double>(in) / out;
    // Shrinking widens the kernel by the ratio, and enlarging keeps scale at 1. centre maps output
    // pixel centres onto input ones: 900 to 300 gives ratio 3 and, for o = 0, centre 0.5 * 3 - 0.5
    // = 1. The window then runs from -8 to 10, and the edge cut leaves 0 to 10.
    const double scale = std::max(ratio, 1.0);
    for (std::uint32_t o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * ratio - 0.5;
        double sum = 0;
        for (std::int64_t i = static_cast<std::int64_t>(std::floor(centre - 3 * scale));
             i <= static_cast<std::int64_t>(std::ceil(centre + 3 * scale)); ++i) {
            if (i < 0 || i >= static_cast<std::int64_t>(in))
                continue;
            const double w = textbook_lanczos3((static_cast<double>(i) - centre) / scale);
            // Zero weights are dropped so each row lists only the pixels that contribute.
            if (w != 0.0) {
                rows[o].emplace_back(static_cast<std::uint32_t>(i), w);
                sum += w;
            }
        }
        // Dividing by the sum of the kept weights makes up for the pixels cut off at the edges.
        for (auto& [i, w] : rows[o])
            w /= sum;
    }
    return rows;
}

// The picture resampled by the textbook kernel, as doubles in the format's own scale.
std::vector<double> textbook_resample(const Image& in, Size to)
{
    const auto across = textbook_weights(in.width, to.width);
    const auto down = textbook_weights(in.height, to.height);
    // The vertical pass runs first at the source's width, in the same order as the resampler under
    // test.
    std::vector<double> rows(std::size_t{in.width} * to.height * in.bands, 0.0);
    for (std::uint32_t y = 0; y < to.height; ++y)
        for (const auto& [sy, w] : down[y])
            for (std::uint32_t x = 0; x < in.width; ++x)
                for (std::uint32_t c = 0; c < in.bands; ++c)
                    rows[(std::size_t{y} * in.width + x) * in.bands + c] += w * in.sample(x, sy, c);
    std::vector<double> out(std::size_t{to.width} * to.height * in.bands, 0.0);
    for (std::uint32_t y = 0; y < to.height; ++y)
        for (std::uint32_t x = 0; x < to.width; ++x)
            for (const auto& [sx, w] : across[x])
                for (std::uint32_t c = 0; c < in.bands; ++c)
                    out[(std::size_t{y} * to.width + x) * in.bands + c] +=
                        w * rows[(std::size_t{y} * in.width + sx) * in.bands + c];
    return out;
}

TEST(Lanczos3, MatchesATextbookLanczos3)
{
    // Float samples, so the comparison sees the kernel and not 8-bit rounding. Single against
    // double precision gives over 120 dB with the right kernel; a two-lobe kernel falls to 52.
    const Image picture = pattern({900, 640}, 3, SampleFormat::F32);
    // 1350 x 960 is an enlargement by 1.5, so the unwidened kernel is checked as well.
    for (const Size to : {Size{800, 569}, Size{300, 213}, Size{97, 31}, Size{1350, 960}}) {
        const Image ours = lanczos3_resample(picture, to);
        const std::vector<double> expected = textbook_resample(picture, to);
        double sum = 0;
        for (std::uint32_t y = 0; y < to.height; ++y)
            for (std::uint32_t x = 0; x < to.width; ++x)
                for (std::uint32_t c = 0; c < 3; ++c) {
                    // Ours clamps overshoot to 0..1; so does the comparison.
                    const double want = std::clamp(expected[(std::size_t{y} * to.width + x) * 3 + c], 0.0, 1.0);
                    const double d = ours.sample(x, y, c) - want;
                    sum += d * d;
                }
        const double mse = sum / static_cast<double>(ours.sample_count());
        // The PSNR uses a peak of 1, the float range; identical results give 200.
        const double psnr = mse == 0 ? 200.0 : 10.0 * std::log10(1.0 / mse);
        EXPECT_GE(psnr, 100.0) << to.width << " x " << to.height;
    }
}

TEST(Lanczos3, StreamingShrinkGivesTheSameBitsAsTheInMemoryResampler)
{
    TempDir dir;
    for (const auto& [bands, format] :
         {std::pair{3u, SampleFormat::U8}, std::pair{4u, SampleFormat::U16}, std::pair{2u, SampleFormat::U8}}) {
        const auto path = dir / "stream.png";
        testing::save_or_fail(pattern({1234, 567}, bands, format), path);
        auto decoded = decode_picture(path);
        ASSERT_TRUE(decoded) << decoded.error();
        auto thumb = make_thumbnail(path, nullptr);
        ASSERT_TRUE(thumb) << thumb.error();
        const Image expected = lanczos3_resample(*decoded, fit_size(decoded->size(), thumbnail_box));
        // 1234 x 567 fits the box as 800 x 368, since 567 * 800 / 1234 is about 367.6.
        EXPECT_EQ(thumb->size(), (Size{800, 368}));
        // This is exact equality, not a PSNR bound: the streaming path must produce the
        // reference's bits.
        EXPECT_EQ(thumb->samples, expected.samples);
    }
}

TEST(JpegShrinkOnLoad, OnlyWhileTheDecodedPictureStaysTwiceTheThumbnail)
{
    // Halving 6000 x 4000 gives 3000 x 2000, still at least twice 800 x 533. Quartering gives 1500
    // wide, below 1600, so the factor is 2.
    EXPECT_EQ(jpeg_shrink_factor({6000, 4000}, {800, 533}), 2);
    EXPECT_EQ(jpeg_shrink_factor({8000, 6000}, {800, 600}), 4);
    EXPECT_EQ(jpeg_shrink_factor({12800, 9600}, {800, 600}), 8);
    EXPECT_EQ(jpeg_shrink_factor({12799, 9600}, {800, 600}), 8);  // the decoder rounds up: 1600 x 1200
    // 12792 / 8 = 1599 exactly, one short of 1600, so the factor drops to 4. In the same way 3198
    // / 2 = 1599 gives 1, while 3200 / 2 = 1600 gives 2.
    EXPECT_EQ(jpeg_shrink_factor({12792, 9600}, {800, 600}), 4);
    EXPECT_EQ(jpeg_shrink_factor({3198, 2400}, {800, 600}), 1);
    EXPECT_EQ(jpeg_shrink_factor({3200, 2400}, {800, 600}), 2);
    EXPECT_EQ(jpeg_shrink_factor({640, 480}, {800, 600}), 1);
}

TEST(WebPShrinkOnLoad, OnlyWhileTheDecodedPictureStaysTwiceTheThumbnail)
{
    EXPECT_EQ(webp_shrink_factor({13000, 13000}, {800, 800}), 8);  // 1625 x 1625
    EXPECT_EQ(webp_shrink_factor({16383, 16383}, {800, 800}), 8);
    EXPECT_EQ(webp_shrink_factor({12800, 9600}, {800, 600}), 8);
    // 1599.9 would round to 1600, but the rule counts it down.
    EXPECT_EQ(webp_shrink_factor({12799, 9600}, {800, 600}), 4);
    EXPECT_EQ(webp_shrink_factor({3200, 2400}, {800, 600}), 2);
    // 3199 / 2 = 1599.5 falls short of 1600, so the picture is not shrunk.
    EXPECT_EQ(webp_shrink_factor({3199, 2400}, {800, 600}), 1);
    // Both sides must stay twice the target. 8 / 4 = 2 keeps twice the single row but 8 / 8 = 1
    // does not, so the factor is 4 despite the wide side.
    EXPECT_EQ(webp_shrink_factor({16383, 8}, {800, 1}), 4);
    EXPECT_EQ(webp_shrink_factor({640, 480}, {800, 600}), 1);
}

TEST(ShrinkOnLoad, StaysAbove45DecibelsAgainstTheFullDecode)
{
    // Factor 2 (3300 x 2200 into 800 x 533); the benchmark measures WebP's larger factors on bigger
    // pictures.
    TempDir dir;
    for (const auto& [name, bands] :
         {std::pair{"photo.jpg", 3u}, std::pair{"photo.webp", 3u}, std::pair{"alpha.webp", 4u}}) {
        const auto path = dir / name;
        testing::save_or_fail(pattern({3300, 2200}, bands, SampleFormat::U8, 7), path);
        // 3300 / 2 = 1650 is at least 1600 but 3300 / 4 = 825 is not, giving factor 2. The two
        // calls differ only in the ShrinkOnLoad option.
        auto fast = make_thumbnail(path, nullptr, {ShrinkOnLoad::Allowed});
        auto full = make_thumbnail(path, nullptr, {ShrinkOnLoad::Never});
        ASSERT_TRUE(fast && full) << name;
        EXPECT_EQ(fast->size(), (Size{800, 533})) << name;
        // The test sets both an average bound and a per-sample bound, since 45 dB alone would
        // still allow a few badly wrong pixels.
        EXPECT_GE(psnr8(*fast, *full), 45.0) << name;
        EXPECT_LE(max_abs_diff(*fast, *full), 40.0) << name;
    }
}

// The rounding of the horizontal pass gives std::round's sample for every clamped value: each float
// from 1/4 to 256, and the floats nearest every half step up to the 16-bit maximum.
TEST(Lanczos3, RoundingAgreesWithStdRound)
{
    std::size_t differ = 0;
    // Steps through every float from 0.25 up to just below 256, so every rounding boundary in the
    // 8-bit range is checked at full precision.
    for (float v = 0.25f; v < 256.0f; v = std::nextafter(v, 1e9f))
        differ += detail::round_half_up<std::uint32_t>(v) != static_cast<std::uint32_t>(std::round(v));
    EXPECT_EQ(differ, 0u);
    for (std::uint32_t n = 0; n <= 65535; ++n) {
        // For each n, this starts eight floats below the tie n + 0.5 and walks sixteen floats up,
        // covering the tie and its nearest neighbours on both sides. The bound stops it before
        // values above 65535.
        float v = static_cast<float>(n) + 0.5f;
        for (int i = 0; i < 8; ++i)
            v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 16 && v <= 65535.0f; ++i, v = std::nextafter(v, 1e9f))
            ASSERT_EQ(detail::round_half_up<std::uint16_t>(v), static_cast<std::uint16_t>(std::round(v))) << v;
    }
    // The spot values are zero, a tiny positive value, the float just below 0.5, exact ties, and
    // each format's maximum.
    for (float v : {0.0f, 1e-30f, 0.49999997f, 0.5f, 254.5f, 255.0f, 65534.5f, 65535.0f})
        EXPECT_EQ(detail::round_half_up<std::uint32_t>(v), static_cast<std::uint32_t>(std::round(v))) << v;
}

}  // namespace
}  // namespace vellomar::imaging

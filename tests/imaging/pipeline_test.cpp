/*
 * Exercises the thumbnail job from the outside. make_thumbnail returns the fitted picture in
 * memory, and generate_thumbnail runs the same job and writes the result in the format the output
 * extension names. decode_picture reads files back, and decode_watermark builds a Watermark from
 * raw bytes. The worked examples save black pictures, mark them with a half-transparent white
 * watermark, and find where the mark landed by looking for pixels whose red is not zero. The other
 * tests pin down format choice by extension, error prefixes, which files are left behind on
 * failure, which watermark formats decode, and many jobs running at once with one shared
 * watermark.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace vellomar::imaging {
namespace {

using testing::pattern;
using testing::read_file;
using testing::save_or_fail;
using testing::solid;
using testing::TempDir;

// A half-transparent white watermark of the given size, from PNG bytes.
Watermark half_white(Size size)
{
    auto wm = decode_watermark(testing::encode_bytes(solid(size, {255, 255, 255, 128}, SampleFormat::U8), "png"));
    // This throws instead of using ASSERT because gtest's fatal assertions can only return from
    // functions that return void, and this helper returns a Watermark.
    if (!wm)
        throw std::runtime_error("the watermark fixture does not decode");
    return *wm;
}

// The rectangle where the thumbnail differs from opaque black.
struct Rect {
    // The bounds start inverted so the first marked pixel sets all four. x1 and y1 are exclusive
    // ends, and x0 left at UINT32_MAX means no pixel was marked.
    std::uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    bool empty() const { return x0 == UINT32_MAX; }
};
// Scans every pixel and grows the box around those with non-zero red. On a black picture only the
// white watermark can raise red, so the box is where the mark was drawn. A marked pixel at (560,
// 470) grows the box to at least x1 = 561 and y1 = 471.
Rect marked(const Image& thumb)
{
    Rect r;
    for (std::uint32_t y = 0; y < thumb.height; ++y)
        for (std::uint32_t x = 0; x < thumb.width; ++x)
            if (read_rgba8(thumb, x, y).r != 0) {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x + 1);
                r.y1 = std::max(r.y1, y + 1);
            }
    return r;
}

// Worked examples run through the whole job on black pictures.
struct JobCase {
    Size picture;
    Size watermark;
    Size thumbnail;
    // Empty when no pixel of the thumbnail should be marked.
    std::optional<std::array<std::uint32_t, 4>> drawn;  // x, y, width, height inside the thumbnail
};

// gtest prints parameters through this overload in failure messages; it shows only the two input
// sizes.
void PrintTo(const JobCase& c, std::ostream* os)
{
    *os << "picture " << c.picture.width << " x " << c.picture.height << ", watermark " << c.watermark.width << " x "
        << c.watermark.height;
}

class WorkedExample : public ::testing::TestWithParam<JobCase> {};

TEST_P(WorkedExample, DrawsTheWatermarkAtTheExpectedPixels)
{
    const JobCase& c = GetParam();
    TempDir dir;
    // The source is solid black, so any thumbnail pixel with non-zero red comes from the
    // watermark.
    save_or_fail(solid(c.picture, {0, 0, 0}, SampleFormat::U8), dir / "source.png");
    const Watermark wm = half_white(c.watermark);
    auto thumb = make_thumbnail(dir / "source.png", &wm);
    ASSERT_TRUE(thumb) << thumb.error();
    EXPECT_EQ(thumb->size(), c.thumbnail);
    const Rect r = marked(*thumb);
    // With no expected box, no pixel may be marked; the 2 x 800 case expects this.
    if (!c.drawn) {
        EXPECT_TRUE(r.empty());
        return;
    }
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.x0, (*c.drawn)[0]);
    EXPECT_EQ(r.y0, (*c.drawn)[1]);
    // The box's ends are exclusive, so its size is the difference of the bounds: 760 - 560 = 200
    // in the first case.
    EXPECT_EQ(r.x1 - r.x0, (*c.drawn)[2]);
    EXPECT_EQ(r.y1 - r.y0, (*c.drawn)[3]);
    // White at alpha 128 over opaque black gives 128 in each channel, and the result stays opaque.
    EXPECT_EQ(read_rgba8(*thumb, r.x0, r.y0), (Rgba8{128, 128, 128, 255}));

    // The same job writes the file, in the format its extension names.
    auto done = generate_thumbnail(dir / "source.png", dir / "thumb.png", &wm);
    ASSERT_TRUE(done) << done.error();
    auto back = decode_picture(dir / "thumb.png");
    ASSERT_TRUE(back);
    // Equal samples after the round trip show that the PNG written by generate_thumbnail holds
    // exactly the pixels make_thumbnail returned.
    EXPECT_EQ(back->samples, thumb->samples);
}

// In every case the expected box's width is a quarter of the thumbnail's (200 of 800, 150 of 600),
// with the watermark's proportions: 1000 x 500 becomes 200 x 100, and 1000 x 333 becomes 198 x 66.
// In the first case the box ends 40 pixels from the right (560 + 200 = 760) and 30 from the bottom
// (470 + 100 = 570).
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkedExample,
    ::testing::Values(JobCase{{4000, 3000}, {1000, 500}, {800, 600}, std::array<std::uint32_t, 4>{560, 470, 200, 100}},
                      JobCase{{4000, 3000}, {1000, 333}, {800, 600}, std::array<std::uint32_t, 4>{562, 504, 198, 66}},
                      JobCase{{3000, 4000}, {1000, 500}, {600, 800}, std::array<std::uint32_t, 4>{420, 685, 150, 75}},
                      // Only the watermark's top two rows are drawn.
                      JobCase{{4000, 10}, {1000, 500}, {800, 2}, std::array<std::uint32_t, 4>{560, 0, 200, 2}},
                      JobCase{{10, 4000}, {1000, 500}, {2, 800}, std::nullopt},
                      // Taller than the thumbnail: 200 × 2000 from y = 0, clipped at the bottom.
                      JobCase{{800, 100}, {100, 1000}, {800, 100}, std::array<std::uint32_t, 4>{560, 0, 200, 100}},
                      // Enlarged pictures are marked the same way.
                      JobCase{{400, 300}, {1000, 500}, {800, 600}, std::array<std::uint32_t, 4>{560, 470, 200, 100}}),
    [](const ::testing::TestParamInfo<JobCase>& info) {
        // Test names may hold only letters, digits and underscores, so the sizes are joined with
        // x. The index keeps each name distinct.
        const auto side = [](Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); };
        return std::to_string(info.index) + "_picture_" + side(info.param.picture) + "_watermark_"
               + side(info.param.watermark);
    });

TEST(Job, KeepsAlphaAndGivesTheBlendingRulesAlpha254)
{
    TempDir dir;
    save_or_fail(solid({800, 600}, {0, 0, 0, 255}, SampleFormat::U8), dir / "rgba.png");
    const Watermark wm = half_white({1000, 500});
    auto thumb = make_thumbnail(dir / "rgba.png", &wm);
    ASSERT_TRUE(thumb);
    // An RGBA source keeps four bands. (600, 500) lies inside the 560..760 by 470..570 box the
    // worked examples expect for an 800 x 600 thumbnail, while (10, 10) lies outside it and stays
    // opaque black.
    EXPECT_EQ(thumb->bands, 4u);
    EXPECT_EQ(read_rgba8(*thumb, 600, 500), (Rgba8{128, 128, 128, 254}));
    EXPECT_EQ(read_rgba8(*thumb, 10, 10), (Rgba8{0, 0, 0, 255}));
}

TEST(Job, PicturesOfTheBoxsSizeOrAlreadyFittingKeepTheirPixels)
{
    TempDir dir;
    // All three sizes already fit the 800 x 800 box, one of them exactly, so the job must return
    // the decoded samples unchanged.
    for (const Size size : {Size{800, 800}, Size{800, 600}, Size{533, 800}}) {
        const Image picture = pattern(size, 3, SampleFormat::U8);
        save_or_fail(picture, dir / "same.png");
        auto thumb = make_thumbnail(dir / "same.png", nullptr);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->samples, picture.samples) << size.width << " x " << size.height;
    }
}

TEST(Job, SixteenBitPngGivesASixteenBitPngThumbnail)
{
    TempDir dir;
    // 1000 x 750 fits the box as 800 x 600, which is checked after decoding.
    save_or_fail(pattern({1000, 750}, 3, SampleFormat::U16), dir / "deep.png");
    const Watermark wm = half_white({400, 200});
    ASSERT_TRUE(generate_thumbnail(dir / "deep.png", dir / "thumb.png", &wm));
    const auto bytes = read_file(dir / "thumb.png");
    // After the 8-byte PNG signature, the IHDR chunk's length, type, width and height take bytes 8
    // to 23, so the bit depth and colour type are bytes 24 and 25.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 16);  // IHDR bit depth
    EXPECT_EQ(bytes[25], 2);   // colour type RGB
    auto back = decode_picture(dir / "thumb.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), SampleFormat::U16);
    EXPECT_EQ(back->size(), (Size{800, 600}));
}

TEST(Job, UpperCaseExtensionIsJpegAtQuality75)
{
    TempDir dir;
    save_or_fail(pattern({1600, 1200}, 3, SampleFormat::U8), dir / "photo.JPG");
    ASSERT_TRUE(generate_thumbnail(dir / "photo.JPG", dir / "thumb.JPG", nullptr));
    const auto bytes = read_file(dir / "thumb.JPG");
    // JPEG data starts with the SOI marker FF D8 and then the FF of the next marker, so an
    // upper-case .JPG output still gives JPEG.
    EXPECT_TRUE(testing::starts_with(bytes, "\xff\xd8\xff"));
}

TEST(Job, IconSourceDecodesThenTheSaveFailsLeavingAnEmptyFile)
{
    TempDir dir;
    save_or_fail(pattern({64, 64}, 4, SampleFormat::U8), dir / "icon.ico");
    auto done = generate_thumbnail(dir / "icon.ico", dir / "thumb.ico", nullptr);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Failed to save thumbnail: ")) << done.error();
    // The .ico source decodes but the .ico output cannot be saved. The output file is still
    // created before the failure, and the size check pins it down as empty.
    ASSERT_TRUE(std::filesystem::exists(dir / "thumb.ico"));
    EXPECT_EQ(std::filesystem::file_size(dir / "thumb.ico"), 0u);
}

TEST(Job, AvifAndNoExtensionFailToOpenAndWriteNothing)
{
    TempDir dir;
    const auto png = testing::encode_bytes(pattern({10, 10}, 3, SampleFormat::U8), "png");
    // An unknown extension, no extension, a text extension and a bare trailing dot each fail
    // before anything is written, even though every file holds a valid PNG.
    for (const char* name : {"picture.avif", "picture", "notes.txt", "picture."}) {
        testing::write_file(dir / name, png);
        auto done = generate_thumbnail(dir / name, dir / "out.png", nullptr);
        ASSERT_FALSE(done) << name;
        EXPECT_TRUE(done.error().starts_with("Failed to open image: ")) << done.error();
        // The message carries a reason after the prefix, not just the prefix alone.
        EXPECT_GT(done.error().size(), std::string_view("Failed to open image: ").size());
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
}

TEST(Job, ContentIsNotSniffed)
{
    // A PNG named .jpg goes to the JPEG decoder, which refuses it.
    TempDir dir;
    testing::write_file(dir / "fake.jpg", testing::encode_bytes(pattern({10, 10}, 3, SampleFormat::U8), "png"));
    testing::write_file(dir / "fake.bmp", testing::encode_bytes(pattern({10, 10}, 3, SampleFormat::U8), "png"));
    for (const char* name : {"fake.jpg", "fake.bmp"}) {
        // The .bmp case shows the same for a second extension: the decoder follows the file name,
        // not its bytes.
        auto done = make_thumbnail(dir / name, nullptr);
        ASSERT_FALSE(done) << name;
        EXPECT_TRUE(done.error().starts_with("Failed to open image: "));
    }
}

TEST(Job, MissingSourceAndUncreatableThumbnail)
{
    TempDir dir;
    auto missing = generate_thumbnail(dir / "missing.png", dir / "out.png", nullptr);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to open image: ")) << missing.error();
    // A path naming a directory, whether "." or one named like a PNG, gives no picture.
    auto folder = make_thumbnail(dir.path() / ".", nullptr);
    EXPECT_FALSE(folder);
    std::filesystem::create_directory(dir / "dir.png");
    EXPECT_FALSE(make_thumbnail(dir / "dir.png", nullptr));

    save_or_fail(pattern({10, 10}, 3, SampleFormat::U8), dir / "ok.png");
    // The source decodes but the output's folder does not exist, so the failure is reported as a
    // save failure, not an open failure.
    auto unwritable = generate_thumbnail(dir / "ok.png", dir / "no-such-folder" / "out.png", nullptr);
    ASSERT_FALSE(unwritable);
    EXPECT_TRUE(unwritable.error().starts_with("Failed to save thumbnail: ")) << unwritable.error();
}

TEST(Watermark, DecodedBySignatureNotByName)
{
    const auto png = testing::encode_bytes(solid({40, 20}, {255, 0, 0, 200}, SampleFormat::U8), "png");
    auto wm = decode_watermark(png);  // whatever the file was called, e.g. logo.jpg
    ASSERT_TRUE(wm);
    EXPECT_EQ(wm->size(), (Size{40, 20}));
    // Scaling to its own size gives the stored pixels back, so the red at alpha 200 survives
    // decoding.
    const auto pixels = wm->scaled(wm->size(), 1);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(read_rgba8(*pixels, 0, 0), (Rgba8{255, 0, 0, 200}));

    const auto tga = testing::encode_bytes(solid({40, 20}, {255, 0, 0}, SampleFormat::U8), "tga");
    // TGA bytes are refused even though the fixture can encode them, and so are empty input and
    // 100 repeated bytes.
    EXPECT_FALSE(decode_watermark(tga));
    EXPECT_FALSE(decode_watermark({}));
    const std::vector<std::uint8_t> garbage(100, 0x42);
    EXPECT_FALSE(decode_watermark(garbage));
    // A known signature with a broken body gives no watermark either: PNG's chunk walk refuses it
    // at once; a JPEG whose header is whole fails when its pixels are decoded for a size.
    std::vector<std::uint8_t> broken(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    EXPECT_FALSE(decode_watermark(broken));
    const auto jpeg = testing::encode_bytes(testing::pattern({400, 300}, 3, SampleFormat::U8), "jpg");
    auto cut = decode_watermark(std::span(jpeg.data(), jpeg.size() / 2));
    ASSERT_TRUE(cut);
    // Half a JPEG still yields a Watermark, so the failure shows only when scaled is called, at
    // either size.
    EXPECT_FALSE(cut->scaled({200, 150}, 150));
    EXPECT_FALSE(cut->scaled({400, 300}, 300));
}

TEST(Watermark, ThatFailsToDecodeLeavesTheThumbnailUnmarked)
{
    TempDir dir;
    const Image picture = pattern({1000, 750}, 3, SampleFormat::U8);
    save_or_fail(picture, dir / "source.png");
    const auto jpeg = testing::encode_bytes(testing::pattern({400, 300}, 3, SampleFormat::U8), "jpg");
    auto cut = decode_watermark(std::span(jpeg.data(), jpeg.size() / 2));
    ASSERT_TRUE(cut);
    // The cut JPEG yields a Watermark that cannot be scaled. The job then goes on without marking
    // and gives the same samples as passing nullptr.
    auto marked = make_thumbnail(dir / "source.png", &*cut);
    auto plain = make_thumbnail(dir / "source.png", nullptr);
    ASSERT_TRUE(marked && plain) << (marked ? plain.error() : marked.error());
    EXPECT_EQ(marked->samples, plain->samples);
}

TEST(Watermark, EveryDecodableSignatureGivesRgba)
{
    const Image rgb = pattern({30, 20}, 3, SampleFormat::U8);
    const Image rgba = pattern({30, 20}, 4, SampleFormat::U8);
    for (const char* ext : {"png", "jpg", "gif", "webp", "tif", "bmp", "ppm", "pgm", "pam", "ff", "exr", "qoi"}) {
        // JPEG has no alpha channel, so it gets the three-band picture; every other format gets
        // four bands.
        const auto bytes = testing::encode_bytes(std::string(ext) == "jpg" ? rgb : rgba, ext);
        auto wm = decode_watermark(bytes);
        ASSERT_TRUE(wm) << ext;
        EXPECT_EQ(wm->size(), (Size{30, 20})) << ext;
        EXPECT_TRUE(wm->scaled({15, 10}, 10)) << ext;
    }
    // The DDS, Radiance and ICO bytes come from separate fixture helpers instead of encode_bytes
    // under an extension.
    for (const auto& bytes :
         {testing::make_dds_rgba(rgba), testing::make_radiance_flat({30, 20}), testing::encode_bytes(rgba, "ico")}) {
        auto wm = decode_watermark(bytes);
        ASSERT_TRUE(wm);
        EXPECT_TRUE(wm->scaled({15, 10}, 10));
    }
}

TEST(Job, RunsOnManyThreadsAtOnceWithOneSharedWatermark)
{
    TempDir dir;
    save_or_fail(pattern({1600, 1000}, 3, SampleFormat::U8), dir / "a.jpg");
    save_or_fail(pattern({900, 1300}, 4, SampleFormat::U8), dir / "b.png");
    const Watermark wm = half_white({400, 200});
    // The references are made on one thread first, and each threaded job must reproduce its
    // reference file byte for byte.
    ASSERT_TRUE(generate_thumbnail(dir / "a.jpg", dir / "a-ref.png", &wm));
    ASSERT_TRUE(generate_thumbnail(dir / "b.png", dir / "b-ref.png", &wm));
    std::vector<std::jthread> threads;
    // Incremented from several threads at once, hence atomic.
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                const std::string src = t % 2 ? "b.png" : "a.jpg";
                const auto out = dir / ("out-" + std::to_string(t) + "-" + std::to_string(i) + ".png");
                if (!generate_thumbnail(dir / src, out, &wm))
                    ++failures;
                else if (read_file(out) != read_file(dir / (t % 2 ? "b-ref.png" : "a-ref.png")))
                    ++failures;
            }
        });
    // Clearing destroys the jthreads, and each destructor joins its thread, so all jobs have
    // finished before failures is read.
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vellomar::imaging

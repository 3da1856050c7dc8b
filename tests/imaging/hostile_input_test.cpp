// Inputs made to hurt: files that are not regular files, pictures whose few bytes decode to hundreds
// of megapixels, and decoders' failure reasons when several jobs fail at once.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include <sys/stat.h>

namespace vellomar::imaging {
namespace {

using testing::pattern;
using testing::run_unblocking;
using testing::save_or_fail;
using testing::TempDir;

// Decimal megabytes, used for the peak-memory bounds.
constexpr std::int64_t megabytes = 1'000'000;

// A FIFO, a character device and a folder in place of a picture, each named like one.
struct NotAFile {
    std::string name;
    std::string reason;
};

// Creates the three entries in dir and returns each name with the reason expected in the error, so
// call it once per directory. EXPECT is used because ASSERT needs a void function.
std::vector<NotAFile> not_files(const TempDir& dir)
{
    EXPECT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // The link's target is a character device; its expected reason shows that the entry is judged
    // after following the link.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.jpg");
    std::filesystem::create_directory(dir / "folder.png");
    return {{"pipe.png", "not a regular file"}, {"zero.jpg", "not a regular file"}, {"folder.png", "Is a directory"}};
}

TEST(NotARegularFile, AsTheSourceIsRefusedBeforeAnythingIsRead)
{
    TempDir dir;
    for (const NotAFile& c : not_files(dir)) {
        const auto path = dir / c.name;
        auto out = run_unblocking(path, [&] { return generate_thumbnail(path, dir / "thumb.png", nullptr); });
        ASSERT_FALSE(out) << c.name;
        // The reason follows the quoted path; for the folder it is the system's text for a
        // directory.
        EXPECT_EQ(out.error(), "Failed to open image: unable to read \"" + path.string() + "\": " + c.reason);
        EXPECT_FALSE(std::filesystem::exists(dir / "thumb.png"));
    }
}

TEST(NotARegularFile, AsTheThumbnailIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    save_or_fail(pattern({40, 30}, 3, SampleFormat::U8), dir / "source.png");
    for (const NotAFile& c : not_files(dir)) {
        const auto path = dir / c.name;
        auto out = run_unblocking(path, [&] { return generate_thumbnail(dir / "source.png", path, nullptr); });
        ASSERT_FALSE(out) << c.name;
        EXPECT_EQ(out.error(), "Failed to save thumbnail: unable to create \"" + path.string() + "\": " + c.reason);
    }
}

TEST(NotARegularFile, AsTheWatermarkGivesNoWatermark)
{
    TempDir dir;
    for (const NotAFile& c : not_files(dir)) {
        const auto path = dir / c.name;
        const testing::PeakMemory peak;
        auto wm = run_unblocking(path, [&] { return load_watermark_file(path); });
        EXPECT_FALSE(wm) << c.name;
        // The bound holds for every entry, including the link to /dev/zero, whose content never
        // ends.
        EXPECT_LT(peak.growth(), 64 * megabytes) << c.name;
    }
    testing::write_file(dir / "logo.png", testing::encode_bytes(pattern({40, 20}, 4, SampleFormat::U8), "png"));
    // A real PNG still loads, and a missing path also yields no watermark.
    auto wm = load_watermark_file(dir / "logo.png");
    ASSERT_TRUE(wm);
    EXPECT_EQ(wm->size(), (Size{40, 20}));
    EXPECT_FALSE(load_watermark_file(dir / "missing.png"));
}

// A QOI picture of one colour in runs of 62 pixels.
std::vector<std::uint8_t> qoi_of_runs(Size size)
{
    // The header is the magic, big-endian width and height, 4 channels and colourspace 0. The runs
    // repeat the decoder's starting pixel, opaque black. For 8192 x 16384 = 134217728 pixels,
    // 2164802 runs of 62 leave 4, written as 0xc0 | 3.
    std::vector<std::uint8_t> qoi{'q', 'o', 'i', 'f'};
    for (const std::uint32_t v : {size.width, size.height})
        for (int shift = 24; shift >= 0; shift -= 8)
            qoi.push_back(static_cast<std::uint8_t>(v >> shift));
    qoi.insert(qoi.end(), {4, 0});
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    // 0xfd is the run op at its largest count, 62, stored as 61 in the low six bits.
    qoi.insert(qoi.end(), pixels / 62, 0xfd);
    if (pixels % 62)
        qoi.push_back(static_cast<std::uint8_t>(0xc0 | (pixels % 62 - 1)));
    qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return qoi;
}

// Each bomb is small on disk but huge when decoded. The thumbnail must have the expected size and
// the solid colour at its centre, while peak memory stays under the bound. The longer side becomes
// 800, so 13000 square gives 800 x 800 and 8192 x 16384 gives 400 x 800.
TEST(DecompressionBomb, SourcesStayWithinBoundedMemory)
{
    struct Bomb {
        std::string name;
        std::vector<std::uint8_t> bytes;
        Size thumbnail;
        Rgba8 colour;
        std::int64_t bound;
    };
    const Bomb bombs[] = {
        // 169 megapixels in 42 bytes; decoded whole, 507 MB of pixels.
        {"bomb.webp",
         testing::make_webp_solid({13000, 13000}, {40, 80, 120, 255}),
         {800, 800},
         {40, 80, 120, 255},
         600 * megabytes},
        // 8192 x 16384 RGBA, exactly the 512 MiB limit, in 2.2 MB.
        {"bomb.qoi", qoi_of_runs({8192, 16384}), {400, 800}, {0, 0, 0, 255}, 300 * megabytes},
    };
    TempDir dir;
    for (const Bomb& b : bombs) {
        // Keeps each input small, so the memory growth comes from decoding.
        ASSERT_LT(b.bytes.size(), 3'000'000u) << b.name;
        testing::write_file(dir / b.name, b.bytes);
        const testing::PeakMemory peak;
        auto thumb = make_thumbnail(dir / b.name, nullptr);
        const std::int64_t growth = peak.growth();
        ASSERT_TRUE(thumb) << b.name << ": " << thumb.error();
        EXPECT_EQ(thumb->size(), b.thumbnail) << b.name;
        EXPECT_EQ(read_rgba8(*thumb, b.thumbnail.width / 2, b.thumbnail.height / 2), b.colour) << b.name;
        EXPECT_LT(growth, b.bound) << b.name;
    }
}

TEST(DecompressionBomb, GreyWatermarkOf400MegapixelsStaysWithinBoundedMemory)
{
    TempDir dir;
    // The source yields an 800 x 600 thumbnail. The watermark is a quarter of that width, 200, set
    // 5 % in from the right and bottom: x = 800 - 40 - 200 = 560, y = 600 - 30 - 200 = 370.
    save_or_fail(testing::solid({1600, 1200}, {0, 0, 0}, SampleFormat::U8), dir / "source.png");
    const testing::PeakMemory peak;
    std::optional<Watermark> wm = decode_watermark(testing::make_png_solid_grey({20000, 20000}, 255));
    ASSERT_TRUE(wm);
    EXPECT_EQ(wm->size(), (Size{20000, 20000}));
    auto thumb = make_thumbnail(dir / "source.png", &*wm);
    const std::int64_t growth = peak.growth();
    ASSERT_TRUE(thumb) << thumb.error();
    // A white square of 200 x 200 at (560, 370).
    EXPECT_EQ(read_rgba8(*thumb, 560, 370), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(read_rgba8(*thumb, 759, 569), (Rgba8{255, 255, 255, 255}));
    // One pixel past opposite corners is the black source, so the square's edges are exact.
    EXPECT_EQ(read_rgba8(*thumb, 559, 370), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(read_rgba8(*thumb, 760, 569), (Rgba8{0, 0, 0, 255}));
    EXPECT_LT(growth, 600 * megabytes);
}

// Failures whose reasons the decoders give in different ways: libpng's through libvips' warnings,
// libjpeg's through libvips' error buffer.
struct Failing {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
};

// Every reason is distinct. The six JPEG files are 64 copies of the bytes 0x41 to 0x46, so each
// message names its own first bytes, and a reason crossed between jobs is caught.
std::vector<Failing> failing_files()
{
    std::vector<Failing> files{
        {"colour.png", testing::make_png_header_only({10, 10}, 8, 7), "Invalid color type in IHDR"},
        {"depth.png", testing::make_png_header_only({10, 10}, 5, 0), "Invalid bit depth in IHDR"},
        {"width.png", testing::make_png_header_only({0, 10}, 8, 0), "Image width is zero in IHDR"},
    };
    for (std::uint8_t i = 0; i < 6; ++i) {
        const std::uint8_t first = static_cast<std::uint8_t>(0x41 + i);
        char hex[40];
        // The text is 38 characters, which fits hex with its terminator.
        std::snprintf(hex, sizeof hex, "Not a JPEG file: starts with 0x%02x 0x%02x", first, first);
        files.push_back({"not" + std::to_string(i) + ".jpg", std::vector<std::uint8_t>(64, first), hex});
    }
    return files;
}

TEST(DecoderReasons, AreKeptBehindThePrefix)
{
    TempDir dir;
    for (const Failing& f : failing_files()) {
        testing::write_file(dir / f.name, f.bytes);
        auto out = make_thumbnail(dir / f.name, nullptr);
        ASSERT_FALSE(out) << f.name;
        EXPECT_TRUE(out.error().starts_with("Failed to open image: ")) << out.error();
        EXPECT_NE(out.error().find(f.reason), std::string::npos) << f.name << ": " << out.error();
    }
}

TEST(DecoderReasons, NameTheUsersFileNotTheDescriptorThatLibvipsReads)
{
    // ImageMagick and OpenEXR put the file name in their messages.
    TempDir dir;
    for (const char* ext : {"bmp", "exr"}) {
        const auto bytes = testing::encode_bytes(pattern({64, 64}, 3, SampleFormat::U8), ext);
        const auto path = dir / (std::string("cut.") + ext);
        // Only the first quarter of the encoded bytes is written, so decoding fails partway.
        testing::write_file(path, std::span(bytes.data(), bytes.size() / 4));
        auto out = make_thumbnail(path, nullptr);
        ASSERT_FALSE(out) << ext;
        EXPECT_NE(out.error().find(path.string()), std::string::npos) << out.error();
        EXPECT_EQ(out.error().find("/proc/self/fd"), std::string::npos) << out.error();
    }
}

TEST(DecoderReasons, EachOfManyJobsFailingAtOnceKeepsItsOwn)
{
    TempDir dir;
    const auto files = failing_files();
    for (const Failing& f : files)
        testing::write_file(dir / f.name, f.bytes);
    constexpr int rounds = 40;
    // One participant per file; every thread arrives once per round, so each round's jobs start
    // together.
    std::barrier start(static_cast<std::ptrdiff_t>(files.size()));
    std::atomic<int> lost{0};
    std::vector<std::string> examples(files.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < files.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < rounds; ++round) {
                    start.arrive_and_wait();
                    auto out = make_thumbnail(dir / files[i].name, nullptr);
                    if (out || out.error().find(files[i].reason) == std::string::npos) {
                        ++lost;
                        examples[i] = out ? "success" : out.error();
                    }
                }
            });
    }
    // The jthreads join when the block above ends, so every round has finished before the results
    // are read.
    EXPECT_EQ(lost.load(), 0);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(examples[i], "") << files[i].name;
}

}  // namespace
}  // namespace vellomar::imaging

/*
 * Checks that make_thumbnail and generate_thumbnail turn truncated, garbled, randomly damaged,
 * empty and oversized image files into an error that starts with "Failed to open image: " instead
 * of a crash or a huge allocation. valid_files builds one small valid file per decodable format,
 * and most tests write damaged copies of those bytes into a TempDir before opening them.
 * expect_open_failure holds the common check on the error text. The size-limit tests instead
 * hand-build headers that announce large dimensions over little or no picture data, so the limit
 * must come from the header alone.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sys/resource.h>

namespace vellomar::imaging {
namespace {

using testing::pattern;
using testing::TempDir;

// A valid small file of each decodable format.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> valid_files()
{
    // Every fixture is 48 x 40. JPEG gets the three-band picture, every other encoded format the
    // four-band one, and dds and hdr come from hand-built byte makers rather than encode_bytes.
    const Image rgb = pattern({48, 40}, 3, SampleFormat::U8, 3);
    const Image rgba = pattern({48, 40}, 4, SampleFormat::U8, 4);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const char* ext :
         {"jpg", "png", "gif", "webp", "tif", "bmp", "tga", "pbm", "pgm", "ppm", "pam", "ff", "exr", "qoi", "ico"})
        files.emplace_back(ext, testing::encode_bytes(std::string(ext) == "jpg" ? rgb : rgba, ext));
    files.emplace_back("dds", testing::make_dds_rgba(rgba));
    files.emplace_back("hdr", testing::make_radiance_flat({48, 40}));
    return files;
}

// Fails the current test unless opening fails with the prefix followed by a non-empty reason;
// `what` labels which input failed.
void expect_open_failure(const std::filesystem::path& path, const std::string& what)
{
    auto out = make_thumbnail(path, nullptr);
    ASSERT_FALSE(out) << what;
    EXPECT_TRUE(out.error().starts_with("Failed to open image: ")) << what << ": " << out.error();
    EXPECT_GT(out.error().size(), std::string_view("Failed to open image: ").size()) << what;
}

TEST(BadInput, ValidFixturesDecode)
{
    TempDir dir;
    for (const auto& [ext, bytes] : valid_files()) {
        testing::write_file(dir / ("ok." + ext), bytes);
        auto out = make_thumbnail(dir / ("ok." + ext), nullptr);
        ASSERT_TRUE(out) << ext << ": " << out.error();
        // Every fixture must scale to the same box: the longer side 48 becomes 800, and 40 × 800 ÷
        // 48 = 666.67 rounds to 667.
        EXPECT_EQ(out->size(), (Size{800, 667})) << ext;
    }
}

TEST(BadInput, TruncatedFilesOfEveryDecodableFormatFail)
{
    TempDir dir;
    for (const auto& [ext, bytes] : valid_files()) {
        for (const double cut : {0.0, 0.01, 0.25, 0.5, 0.75, 0.9, 0.99}) {
            // Rounds down, so cut 0.0 writes an empty file and a 1000-byte file cut at 0.99 keeps
            // 990 bytes.
            std::size_t n = static_cast<std::size_t>(static_cast<double>(bytes.size()) * cut);
            const auto path = dir / ("cut." + ext);
            // One path is reused for every cut; write_file truncates, so each round replaces the
            // previous bytes.
            testing::write_file(path, std::span(bytes.data(), n));
            expect_open_failure(path, ext + " cut to " + std::to_string(n) + " of " + std::to_string(bytes.size()));
        }
        // One byte short.
        const auto path = dir / ("short." + ext);
        // The file is written for every format, but only formats outside the list below are
        // required to fail on it.
        testing::write_file(path, std::span(bytes.data(), bytes.size() - 1));
        if (ext == "ico" || ext == "bmp" || ext == "tga" || ext == "exr" || ext == "gif" || ext == "tif"
            || ext == "pbm")
            continue;  // formats with trailers or padding that the last byte may not belong to
        expect_open_failure(path, ext + " one byte short");
    }
}

TEST(BadInput, CorruptHeadersFail)
{
    TempDir dir;
    for (const auto& [ext, bytes] : valid_files()) {
        auto broken = bytes;
        // Overwrites the first 12 bytes, or the whole file if it is shorter, so the leading bytes
        // each decoder checks first no longer match.
        for (std::size_t i = 0; i < std::min<std::size_t>(12, broken.size()); ++i)
            broken[i] = static_cast<std::uint8_t>(0x5a ^ i);
        testing::write_file(dir / ("bad." + ext), broken);
        expect_open_failure(dir / ("bad." + ext), ext + " with a garbled header");
    }
}

TEST(BadInput, RandomDamageNeverCrashes)
{
    TempDir dir;
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    std::mt19937 rng(42);
    for (const auto& [ext, bytes] : valid_files()) {
        for (int round = 0; round < 12; ++round) {
            auto damaged = bytes;
            std::uniform_int_distribution<std::size_t> where(0, damaged.size() - 1);
            // Round r flips r + 1 single bits at random positions, 1 to 12 flips per format;
            // picking one position twice can undo a flip.
            for (int k = 0; k < 1 + round; ++k)
                damaged[where(rng)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            const auto path = dir / ("damaged." + ext);
            testing::write_file(path, damaged);
            // A damaged file may still decode, so success is allowed; only a failure's message is
            // checked, and a crash ends the whole run.
            auto out = generate_thumbnail(path, dir / "out.png", nullptr);
            if (!out) {
                EXPECT_TRUE(out.error().starts_with("Failed to open image: ")) << ext << ": " << out.error();
            }
        }
    }
}

TEST(BadInput, PngCrcErrorsFail)
{
    TempDir dir;
    auto bytes = testing::encode_bytes(pattern({48, 40}, 3, SampleFormat::U8), "png");
    // If the file ends with the 12-byte IEND chunk, size − 20 lies just before the 4-byte CRC of
    // the preceding IDAT, so the stored CRC no longer matches its data.
    bytes[bytes.size() - 20] ^= 0x01;  // inside the last IDAT
    testing::write_file(dir / "crc.png", bytes);
    expect_open_failure(dir / "crc.png", "PNG with a wrong IDAT checksum");
}

long max_rss_kib()
{
    rusage usage{};
    // ru_maxrss is the peak resident set, in KiB on Linux, so a difference of two readings
    // measures only new peak growth.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(BadInput, HugeHeaderFailsFastWithLittleMemory)
{
    TempDir dir;
    // 60000 × 60000 grey 8-bit samples are 3.6e9 bytes, far above the 512 MiB limit described
    // below.
    testing::write_file(dir / "huge.png", testing::make_png_header_only({60000, 60000}));
    const long before = max_rss_kib();
    auto out = make_thumbnail(dir / "huge.png", nullptr);
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().starts_with("Failed to open image: image too large")) << out.error();
    // The peak may grow by less than 64 MiB (64 × 1024 KiB), so the refusal must happen before any
    // pixel buffer is allocated.
    EXPECT_LT(max_rss_kib() - before, 64 * 1024);
}

// The limit counts every byte of a sample: pictures of exactly 512 MiB of decoded pixels pass the
// check (and then fail on their empty picture data), one row more is refused.
TEST(BadInput, SizeLimitHoldsAtItsBoundaryForEverySampleSize)
{
    TempDir dir;
    // Header-only Radiance text: dimensions and no pixels, so at-limit cases fail on the missing
    // data instead.
    const std::string radiance = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y ";
    auto hdr = [&](std::uint32_t width, std::uint32_t height) {
        const std::string text = radiance + std::to_string(height) + " +X " + std::to_string(width) + "\n";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool too_large;
    };
    // RGBA: 4 bytes a pixel at 8 bits, 8 at 16 bits; Radiance decodes to 3 floats (12 bytes).
    const Case cases[] = {
        {"rgba8_at_limit.png", testing::make_png_header_only({16384, 8192}, 8, 6), false},
        {"rgba8_row_over.png", testing::make_png_header_only({16384, 8193}, 8, 6), true},
        {"rgba16_at_limit.png", testing::make_png_header_only({8192, 8192}, 16, 6), false},
        {"rgba16_row_over.png", testing::make_png_header_only({8192, 8193}, 16, 6), true},
        {"grey16_at_limit.png", testing::make_png_header_only({16384, 16384}, 16, 0), false},
        {"grey16_row_over.png", testing::make_png_header_only({16384, 16385}, 16, 0), true},
        {"float_below_limit.hdr", hdr(4096, 10922), false},
        {"float_row_over.hdr", hdr(4096, 10923), true},
    };
    // Bytes per case: 16384 × 8192 × 4, 8192 × 8192 × 8 and 16384 × 16384 × 2 are each exactly
    // 536870912, and one row more exceeds it. For Radiance 4096 × 12 = 49152 bytes a row; 10922
    // rows give 536838144, just below, and 10923 give 536887296, just above.
    for (const Case& c : cases) {
        testing::write_file(dir / c.name, c.bytes);
        auto out = make_thumbnail(dir / c.name, nullptr);
        ASSERT_FALSE(out) << c.name;
        // Every case fails, but only the over-limit ones may blame the size; at-limit ones must
        // fail for another reason.
        EXPECT_EQ(out.error().starts_with("Failed to open image: image too large"), c.too_large)
            << c.name << ": " << out.error();
    }
}

TEST(BadInput, SizeLimitAppliesToEveryFormatFromItsHeader)
{
    TempDir dir;
    // Writes x big-endian into the four bytes at `at`, overwriting an encoded header field in
    // place.
    auto be32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
    };
    // Writes the low n bytes of x little-endian at `at`.
    auto le = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x, int n) {
        for (int i = 0; i < n; ++i)
            v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
    };
    const Image rgba = pattern({16, 16}, 4, SampleFormat::U8);

    auto ff = testing::encode_bytes(rgba, "ff");
    // Each pair of patches rewrites the width and height fields of that format's header, e.g.
    // 20000 × 20000 pixels at 4 bytes are 1.6e9 bytes, over the limit while the file keeps its
    // small picture data.
    be32(ff, 8, 20000);
    be32(ff, 12, 20000);
    auto qoi = testing::encode_bytes(rgba, "qoi");
    be32(qoi, 4, 20000);
    be32(qoi, 8, 20000);
    auto tga = testing::encode_bytes(rgba, "tga");
    le(tga, 12, 65535, 2);
    le(tga, 14, 65535, 2);
    auto bmp = testing::encode_bytes(rgba, "bmp");
    le(bmp, 18, 30000, 4);
    le(bmp, 22, 30000, 4);
    auto dds = testing::make_dds_rgba(rgba);
    le(dds, 12, 30000, 4);
    le(dds, 16, 30000, 4);
    const std::string pam_text = "P7\nWIDTH 30000\nHEIGHT 30000\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::string hdr_text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n";
    const std::vector<std::uint8_t> pam(pam_text.begin(), pam_text.end());
    const std::vector<std::uint8_t> hdr(hdr_text.begin(), hdr_text.end());
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{{"big.ff", ff},
                                                                                                    {"big.qoi", qoi},
                                                                                                    {"big.tga", tga},
                                                                                                    {"big.bmp", bmp},
                                                                                                    {"big.dds", dds},
                                                                                                    {"big.pam", pam},
                                                                                                    {"big.hdr", hdr}}) {
        testing::write_file(dir / name, bytes);
        auto out = make_thumbnail(dir / name, nullptr);
        ASSERT_FALSE(out) << name;
        EXPECT_TRUE(out.error().starts_with("Failed to open image: image too large")) << name << ": " << out.error();
        // The same bytes handed over in memory rather than as a file must be refused as well.
        EXPECT_FALSE(decode_watermark(bytes)) << name;
    }
}

TEST(BadInput, UnknownBytesAndEmptyFiles)
{
    TempDir dir;
    for (const char* name :
         {"empty.png", "empty.jpg", "empty.ff", "empty.qoi", "empty.hdr", "empty.bmp", "empty.pam"}) {
        // Zero-byte files: no format may accept one, whatever its extension.
        testing::write_file(dir / name, {});
        expect_open_failure(dir / name, name);
    }
}

}  // namespace
}  // namespace vellomar::imaging

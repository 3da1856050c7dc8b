/*
 * Tests the encoders and decoders chosen by file extension. A parameterised table saves a
 * patterned picture in each format, decodes it back, and checks the size, band count and sample
 * format. Samples are compared only for lossless rows. Other tests inspect the encoded bytes for
 * the exact variant written and compare the JPEG quantisation tables against quality 75. They also
 * check that a refused save leaves an empty file and gives a fixed reason.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellomar::imaging {
namespace {

using testing::pattern;
using testing::read_file;
using testing::TempDir;

// One row of the round-trip table. The extension picks the encoder; bands and format describe the
// picture written; the decoded_ fields are what decoding must report. The two sets differ where a
// format cannot hold the written layout.
struct RoundTrip {
    std::string ext;
    std::uint32_t bands;
    SampleFormat format;
    std::uint32_t decoded_bands;
    SampleFormat decoded_format;
    bool lossless;
};

// Short format name used in test names; any value other than U8 and U16 maps to f32.
const char* format_name(SampleFormat format)
{
    switch (format) {
    case SampleFormat::U8: return "u8";
    case SampleFormat::U16: return "u16";
    default: return "f32";
    }
}

std::string describe(const RoundTrip& c)
{
    return c.ext + " from " + std::to_string(c.bands) + " bands of " + std::to_string(static_cast<int>(c.format));
}

// gtest finds this overload by argument-dependent lookup and uses it to print a row when a
// parameterised case fails.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << describe(c); }

class FormatRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FormatRoundTrip, DecodesWhatItWrote)
{
    const RoundTrip& c = GetParam();
    TempDir dir;
    const Image picture = pattern({61, 37}, c.bands, c.format);
    const auto path = dir / ("picture." + c.ext);
    auto saved = save_image(picture, path);
    ASSERT_TRUE(saved) << describe(c) << ": " << saved.error();
    auto back = decode_picture(path);
    ASSERT_TRUE(back) << describe(c) << ": " << back.error();
    EXPECT_EQ(back->size(), picture.size()) << describe(c);
    EXPECT_EQ(back->bands, c.decoded_bands) << describe(c);
    EXPECT_EQ(back->format(), c.decoded_format) << describe(c);
    // Samples are compared element for element, so an exact match is only expected from a lossless
    // row decoded in its written layout.
    if (c.lossless && back->bands == picture.bands && back->format() == picture.format()) {
        EXPECT_EQ(back->samples, picture.samples) << describe(c);
    }
}

// Rows whose decoded fields differ record how an encoder converts what it cannot store. For
// example, png turns F32 into U16, and farbfeld turns 3 bands of U8 into 4 bands of U16.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatRoundTrip,
    ::testing::Values(RoundTrip{"png", 3, SampleFormat::U8, 3, SampleFormat::U8, true},
                      RoundTrip{"png", 4, SampleFormat::U16, 4, SampleFormat::U16, true},
                      RoundTrip{"png", 1, SampleFormat::U8, 1, SampleFormat::U8, true},
                      RoundTrip{"png", 2, SampleFormat::U16, 2, SampleFormat::U16, true},
                      RoundTrip{"png", 3, SampleFormat::F32, 3, SampleFormat::U16, false},
                      RoundTrip{"jpg", 3, SampleFormat::U8, 3, SampleFormat::U8, false},
                      RoundTrip{"jpeg", 1, SampleFormat::U8, 1, SampleFormat::U8, false},
                      RoundTrip{"jpg", 4, SampleFormat::U16, 3, SampleFormat::U8, false},
                      RoundTrip{"gif", 3, SampleFormat::U8, 3, SampleFormat::U8, false},
                      // GIF transparency is all or nothing: the pattern's alpha (0.6 to 1) becomes opaque.
                      RoundTrip{"gif", 4, SampleFormat::U8, 3, SampleFormat::U8, false},
                      RoundTrip{"webp", 3, SampleFormat::U8, 3, SampleFormat::U8, true},
                      RoundTrip{"webp", 4, SampleFormat::U8, 4, SampleFormat::U8, true},
                      RoundTrip{"tif", 3, SampleFormat::U16, 3, SampleFormat::U16, true},
                      RoundTrip{"tiff", 4, SampleFormat::F32, 4, SampleFormat::F32, true},
                      RoundTrip{"tif", 2, SampleFormat::U8, 2, SampleFormat::U8, true},
                      RoundTrip{"bmp", 3, SampleFormat::U8, 3, SampleFormat::U8, true},
                      RoundTrip{"bmp", 4, SampleFormat::U8, 4, SampleFormat::U8, true},
                      RoundTrip{"tga", 3, SampleFormat::U8, 3, SampleFormat::U8, true},
                      RoundTrip{"tga", 4, SampleFormat::U8, 4, SampleFormat::U8, true},
                      RoundTrip{"tga", 1, SampleFormat::U8, 1, SampleFormat::U8, true},
                      RoundTrip{"pbm", 3, SampleFormat::U8, 1, SampleFormat::U8, false},
                      RoundTrip{"pgm", 1, SampleFormat::U16, 1, SampleFormat::U16, true},
                      RoundTrip{"pgm", 3, SampleFormat::U8, 1, SampleFormat::U8, false},
                      RoundTrip{"ppm", 3, SampleFormat::U8, 3, SampleFormat::U8, true},
                      RoundTrip{"ppm", 3, SampleFormat::U16, 3, SampleFormat::U16, true},
                      RoundTrip{"pam", 4, SampleFormat::U8, 4, SampleFormat::U8, true},
                      RoundTrip{"pam", 3, SampleFormat::U16, 3, SampleFormat::U16, true},
                      RoundTrip{"ff", 4, SampleFormat::U16, 4, SampleFormat::U16, true},
                      RoundTrip{"farbfeld", 3, SampleFormat::U8, 4, SampleFormat::U16, false},
                      RoundTrip{"exr", 4, SampleFormat::F32, 4, SampleFormat::F32, false},
                      RoundTrip{"qoi", 3, SampleFormat::U8, 3, SampleFormat::U8, true},
                      RoundTrip{"qoi", 4, SampleFormat::U8, 4, SampleFormat::U8, true},
                      RoundTrip{"ico", 4, SampleFormat::U8, 4, SampleFormat::U8, true},
                      // Band and depth rules that the rows above leave untried.
                      RoundTrip{"jpg", 2, SampleFormat::U8, 1, SampleFormat::U8, false},
                      RoundTrip{"webp", 3, SampleFormat::U16, 3, SampleFormat::U8, false},
                      RoundTrip{"tga", 2, SampleFormat::U8, 4, SampleFormat::U8, false},
                      RoundTrip{"qoi", 1, SampleFormat::U8, 3, SampleFormat::U8, false},
                      RoundTrip{"qoi", 2, SampleFormat::U16, 4, SampleFormat::U8, false},
                      RoundTrip{"pam", 2, SampleFormat::F32, 2, SampleFormat::U16, false},
                      RoundTrip{"ppm", 1, SampleFormat::F32, 3, SampleFormat::U16, false}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
        // The row index prefix keeps names unique even if two rows share extension, bands and
        // format; the first row is named 0_png_3_bands_u8.
        return std::to_string(info.index) + "_" + info.param.ext + "_" + std::to_string(info.param.bands) + "_bands_"
               + format_name(info.param.format);
    });

// EXR stores these floats at half precision, so a sample comes back near, not equal to, what was
// written; all four bands of one pixel are checked within 2e-3.
TEST(Formats, ExrKeepsFloatsToHalfPrecision)
{
    TempDir dir;
    const Image picture = pattern({20, 10}, 4, SampleFormat::F32);
    testing::save_or_fail(picture, dir / "a.exr");
    auto back = decode_picture(dir / "a.exr");
    ASSERT_TRUE(back);
    for (std::uint32_t c = 0; c < 4; ++c)
        EXPECT_NEAR(back->sample(5, 5, c), picture.sample(5, 5, c), 2e-3);
}

// A mixed-case extension still selects the PNG encoder, as the file's leading signature shows, and
// the decoder accepts the same name.
TEST(Formats, ExtensionsAreCaseInsensitive)
{
    TempDir dir;
    testing::save_or_fail(pattern({20, 10}, 3, SampleFormat::U8), dir / "A.PnG");
    EXPECT_TRUE(testing::starts_with(read_file(dir / "A.PnG"), "\x89PNG"));
    EXPECT_TRUE(decode_picture(dir / "A.PnG"));
}

// libjpeg's natural-to-zigzag order: DQT tables are stored in zigzag order.
constexpr int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Base tables in natural row-major order; they are indexed through zigzag to match the order the
// file stores.
constexpr int annex_k_luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int annex_k_chrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                         24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

TEST(Formats, JpegIsBaselineQuality75WithoutChromaSubsampling)
{
    const auto bytes = testing::encode_bytes(pattern({64, 48}, 3, SampleFormat::U8), "jpg");
    std::vector<std::vector<int>> tables(4);
    bool baseline = false;
    std::vector<int> sampling;
    // Starts after the two-byte start-of-image marker. Each segment is 0xFF, a marker byte and a
    // big-endian length that counts its own two bytes but not the marker, so the next segment is
    // at i + 2 + length.
    for (std::size_t i = 2; i + 4 <= bytes.size();) {
        ASSERT_EQ(bytes[i], 0xff);
        const int marker = bytes[i + 1];
        const std::size_t length = (bytes[i + 2] << 8) | bytes[i + 3];
        const std::uint8_t* body = bytes.data() + i + 4;
        if (marker == 0xdb) {
            // A DQT body holds 65-byte tables: one byte whose high nibble is the precision (0 for
            // 8-bit) and whose low bits are the table id, then 64 entries. length - 2 is the body
            // size.
            for (std::size_t p = 0; p + 65 <= length - 2; p += 65) {
                ASSERT_EQ(body[p] >> 4, 0) << "8-bit tables";
                tables[body[p] & 3].assign(body + p + 1, body + p + 65);
            }
        } else if (marker == 0xc0) {
            baseline = true;
            // body[5] is the component count, and each component takes three bytes from body[6]
            // on: id, sampling factors, table id. The middle byte 0x11 means 1 x 1, no
            // subsampling.
            for (int c = 0; c < body[5]; ++c)
                sampling.push_back(body[6 + 3 * c + 1]);
        } else if (marker == 0xc1 || marker == 0xc2) {
            FAIL() << "not baseline";
        } else if (marker == 0xda) {
            // Entropy-coded data follows the start-of-scan header without length framing, so the
            // walk must stop here.
            break;
        }
        i += 2 + length;
    }
    EXPECT_TRUE(baseline);
    EXPECT_EQ(sampling, (std::vector<int>{0x11, 0x11, 0x11}));
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(tables[t].size(), 64u);
        const int* base = t == 0 ? annex_k_luminance : annex_k_chrominance;
        for (int k = 0; k < 64; ++k) {
            // libjpeg scales quality 75 to 50 % (200 - 2 x 75), giving (base x 50 + 50) / 100,
            // clamped to 1..255. For k = 2, zigzag gives natural index 8, whose luminance base is
            // 12, so the expected entry is (600 + 50) / 100 = 6.
            const int expected = std::clamp((base[zigzag[k]] * 50 + 50) / 100, 1, 255);
            EXPECT_EQ(tables[t][k], expected) << "table " << t << " entry " << k;
        }
    }
}

// The variant follows the extension, not the picture's bands: three bands still give a binary
// bitmap for pbm, and grey input gives a colour pixmap for ppm.
TEST(Formats, EncodersWriteTheNamedVariant)
{
    const Image rgb = pattern({40, 30}, 3, SampleFormat::U8);
    const Image grey = pattern({40, 30}, 1, SampleFormat::U8);
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "pbm"), "P4"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "pgm"), "P5"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(grey, "ppm"), "P6"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "pam"), "P7"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "ff"), "farbfeld"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "qoi"), "qoif"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "exr"), "\x76\x2f\x31\x01"));
    EXPECT_TRUE(testing::starts_with(testing::encode_bytes(rgb, "bmp"), "BM"));
    const auto tif = testing::encode_bytes(rgb, "tif");
    EXPECT_TRUE(testing::starts_with(tif, "II*") || testing::starts_with(tif, "MM"));
    const auto webp = testing::encode_bytes(rgb, "webp");
    EXPECT_TRUE(testing::starts_with(webp, "RIFF"));
    EXPECT_TRUE(testing::contains(webp, "VP8L")) << "lossless WebP";
    const auto gif = testing::encode_bytes(rgb, "gif");
    EXPECT_TRUE(testing::starts_with(gif, "GIF8"));
    EXPECT_FALSE(testing::contains(gif, "NETSCAPE2.0")) << "no repetition block";
    EXPECT_EQ(testing::encode_bytes(rgb, "tga")[2], 10) << "run-length true colour";
    EXPECT_EQ(testing::encode_bytes(grey, "tga")[2], 11) << "run-length grey";
    const auto png = testing::encode_bytes(rgb, "png");
    // Byte 24 is the IHDR bit depth: it comes after the 8 signature bytes and then the 4-byte
    // chunk length, type, width and height.
    EXPECT_EQ(png[24], 8);
}

// The 800 x 600 picture is too large for an icon, and HDR and DDS have no encoder. Each refusal
// still leaves a zero-byte file at its path, in both extension cases. The final save shows that a
// 256 x 256 icon is accepted, so the limit includes its bound.
TEST(Formats, RefusedEncodersLeaveAnEmptyFile)
{
    TempDir dir;
    const Image thumb = pattern({800, 600}, 3, SampleFormat::U8);
    for (const char* name : {"a.hdr", "a.dds", "a.ico", "a.ICO"}) {
        auto saved = save_image(thumb, dir / name);
        ASSERT_FALSE(saved) << name;
        EXPECT_TRUE(saved.error().starts_with("Failed to save thumbnail: ")) << saved.error();
        ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
        EXPECT_EQ(std::filesystem::file_size(dir / name), 0u) << name;
    }
    EXPECT_TRUE(save_image(pattern({256, 256}, 4, SampleFormat::U8), dir / "small.ico"));
}

// The texts of the refusals, which name the format from the decoders' table where it has one.
TEST(Formats, RefusalsSayWhy)
{
    struct Case {
        const char* name;
        Size size;
        const char* error;
    };
    // Each side is checked on its own: 300 x 20 fails on width and 256 x 257 on height. A trailing
    // dot counts as no extension.
    const Case cases[] = {
        {"a.hdr", {8, 8}, "Radiance HDR: no encoder for this format"},
        {"a.DDS", {8, 8}, "DDS: no encoder for this format"},
        {"a.avif", {8, 8}, "AVIF: no encoder for this format"},
        {"a.xyz", {8, 8}, "no encoder for the extension \"xyz\""},
        {"a.", {8, 8}, "no encoder: the file name has no extension"},
        {"noext", {8, 8}, "no encoder: the file name has no extension"},
        {"wide.ico", {300, 20}, "ICO: an icon is at most 256 x 256 pixels, this picture is 300 x 20"},
        {"tall.ico", {256, 257}, "ICO: an icon is at most 256 x 256 pixels, this picture is 256 x 257"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto saved = save_image(pattern(c.size, 3, SampleFormat::U16), dir / c.name);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error(), std::string("Failed to save thumbnail: ") + c.error) << c.name;
    }
}

// The file starts with 100000 bytes. If saving did not truncate it, the old tail would remain
// after the small PNG, and the size check would fail.
TEST(Formats, SavingTruncatesAnExistingFile)
{
    TempDir dir;
    testing::write_file(dir / "a.png", std::vector<std::uint8_t>(100000, 7));
    testing::save_or_fail(pattern({8, 8}, 3, SampleFormat::U8), dir / "a.png");
    EXPECT_LT(std::filesystem::file_size(dir / "a.png"), 10000u);
    EXPECT_TRUE(decode_picture(dir / "a.png"));
}

}  // namespace
}  // namespace vellomar::imaging

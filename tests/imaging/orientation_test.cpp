// Pictures whose orientation tag says how to turn them: the thumbnail is upright, and libvips' own
// autorot is the reference for what upright means.

#include "fixtures.h"

#include "imaging/detail/vips_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

namespace vellomar::imaging {
namespace {

using detail::ImageRef;
using testing::read_file;
using testing::TempDir;

constexpr Rgba8 grey{128, 128, 128, 255};
constexpr Rgba8 red{230, 20, 20, 255};
constexpr Rgba8 blue{20, 20, 230, 255};

bool near(Rgba8 a, Rgba8 b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

// A picture as it is seen upright: grey, with a red square filling the top-left fifth of each side.
Image upright_picture(Size size)
{
    Image image = Image::blank(size, 3, SampleFormat::U8);
    for (std::uint32_t y = 0; y < size.height; ++y)
        for (std::uint32_t x = 0; x < size.width; ++x)
            write_rgba8(image, x, y, x < size.width / 5 && y < size.height / 5 ? red : grey);
    return image;
}

ImageRef vips_step(VipsImage* in, int (*op)(VipsImage*, VipsImage**))
{
    ImageRef out;
    EXPECT_EQ(op(in, out.out()), 0) << detail::take_vips_error("");
    return out;
}

int rot90(VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D90, nullptr); }
int rot180(VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D180, nullptr); }
int rot270(VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D270, nullptr); }
int flip_lr(VipsImage* in, VipsImage** out) { return vips_flip(in, out, VIPS_DIRECTION_HORIZONTAL, nullptr); }
int flip_tb(VipsImage* in, VipsImage** out) { return vips_flip(in, out, VIPS_DIRECTION_VERTICAL, nullptr); }

// The pixels a camera stores for an upright picture under each tag: the tag's turn undone.
ImageRef stored_for(VipsImage* upright, Orientation orientation)
{
    switch (orientation) {
    case 2: return vips_step(upright, flip_lr);
    case 3: return vips_step(upright, rot180);
    case 4: return vips_step(upright, flip_tb);
    case 5: return vips_step(vips_step(upright, rot90).get(), flip_lr);
    case 6: return vips_step(upright, rot270);
    case 7: return vips_step(vips_step(upright, rot270).get(), flip_lr);
    case 8: return vips_step(upright, rot90);
    default: return ImageRef::adopt(vips_image_copy_memory(upright));
    }
}

ImageRef load(const std::filesystem::path& path)
{
    auto image = ImageRef::adopt(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr));
    EXPECT_TRUE(image) << path << ": " << detail::take_vips_error("");
    return image;
}

Image realised(VipsImage* image)
{
    auto done = detail::realise(image, nullptr);
    EXPECT_TRUE(done) << (done ? "" : done.error());
    return done ? std::move(*done) : Image{};
}

// libvips writes no EXIF block into a PNG: an eXIf chunk holding only the orientation tag goes in
// after the header chunk, as a camera or an editor would put it.
void add_png_orientation(const std::filesystem::path& path, Orientation orientation)
{
    std::vector<std::uint8_t> png = read_file(path);
    // Little-endian TIFF: the first directory at 8, holding one entry (tag 0x0112, one SHORT value),
    // then no next directory.
    const std::uint8_t tiff[] = {
        'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
        0,   0,   0,  0, 0, 0, 0};
    std::vector<std::uint8_t> chunk = {0, 0, 0, sizeof tiff, 'e', 'X', 'I', 'f'};
    chunk.insert(chunk.end(), std::begin(tiff), std::end(tiff));
    const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    const std::size_t after_header = 8 + 4 + 4 + 13 + 4;  // signature, then IHDR's length, type, data and CRC
    png.insert(png.begin() + after_header, chunk.begin(), chunk.end());
    testing::write_file(path, png);
}

// Writes the upright picture as a camera would store it, with the tag, in the format of `path`;
// the tag is read back to show that the file carries it.
void write_oriented(const std::filesystem::path& path, Size upright, Orientation orientation)
{
    ASSERT_TRUE(detail::ensure_vips());
    const Image picture = upright_picture(upright);
    auto wrapped = detail::wrap_image(picture);
    ASSERT_TRUE(wrapped);
    ImageRef stored = stored_for(wrapped->get(), orientation);
    ASSERT_TRUE(stored);
    ImageRef tagged;
    ASSERT_EQ(vips_copy(stored.get(), tagged.out(), nullptr), 0);
    vips_image_set_int(tagged.get(), VIPS_META_ORIENTATION, orientation);
    ASSERT_EQ(vips_image_write_to_file(tagged.get(), path.c_str(), nullptr), 0) << detail::take_vips_error("");
    if (path.extension() == ".png")
        add_png_orientation(path, orientation);

    ImageRef back = load(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(vips_image_get_orientation(back.get()), orientation) << path << " does not carry its tag";
    // libvips turns the stored file upright to the picture it was made from.
    ImageRef turned;
    ASSERT_EQ(vips_autorot(back.get(), turned.out(), nullptr), 0);
    const Image seen = realised(turned.get());
    ASSERT_EQ(seen.size(), upright);
    ASSERT_TRUE(near(read_rgba8(seen, upright.width / 10, upright.height / 10), red));
    ASSERT_TRUE(near(read_rgba8(seen, upright.width - 2, upright.height - 2), grey));
}

struct OrientedCase {
    std::string extension;
    Orientation orientation;
    Size upright;
    Size thumbnail;
};

void PrintTo(const OrientedCase& c, std::ostream* os)
{
    *os << c.extension << ", orientation " << c.orientation << ", upright " << c.upright.width << " x "
        << c.upright.height;
}

class OrientedSource : public ::testing::TestWithParam<OrientedCase> {};

TEST_P(OrientedSource, GivesAnUprightThumbnailMarkedAtItsBottomRight)
{
    const OrientedCase& c = GetParam();
    TempDir dir;
    const auto source = dir / ("portrait." + c.extension);
    ASSERT_NO_FATAL_FAILURE(write_oriented(source, c.upright, c.orientation));
    const auto original = read_file(source);
    auto watermark =
        decode_watermark(testing::encode_bytes(testing::solid({60, 60}, {20, 20, 230, 255}, SampleFormat::U8), "png"));
    ASSERT_TRUE(watermark);

    const auto thumbnail_path = dir / ("thumbnail." + c.extension);
    auto made = generate_thumbnail(source, thumbnail_path, &*watermark);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(read_file(source), original);

    ImageRef saved = load(thumbnail_path);
    ASSERT_TRUE(saved);
    // Nothing in the file turns it again in a viewer.
    EXPECT_EQ(vips_image_get_orientation(saved.get()), 1);
    const Image thumb = realised(saved.get());
    ASSERT_EQ(thumb.size(), c.thumbnail);

    const std::uint32_t w = thumb.width;
    const std::uint32_t h = thumb.height;
    EXPECT_TRUE(near(read_rgba8(thumb, w / 10, h / 10), red)) << "marker not at the top left";
    EXPECT_TRUE(near(read_rgba8(thumb, w - w / 10, h / 10), grey));
    // The watermark, a quarter of the width wide and square, 5 % in from the right and bottom edges.
    const std::uint32_t mark_x = w - w / 20 - w / 8;
    const std::uint32_t mark_y = h - h / 20 - w / 8;
    EXPECT_TRUE(near(read_rgba8(thumb, mark_x, mark_y), blue)) << "watermark not at the bottom right";
    EXPECT_TRUE(near(read_rgba8(thumb, w - mark_x, mark_y), grey));
    EXPECT_TRUE(near(read_rgba8(thumb, mark_x, h - mark_y), grey));
}

INSTANTIATE_TEST_SUITE_P(
    EveryTag, OrientedSource,
    ::testing::Values(
        OrientedCase{"jpg", 1, {1000, 1500}, {533, 800}}, OrientedCase{"jpg", 2, {1000, 1500}, {533, 800}},
        OrientedCase{"jpg", 3, {1000, 1500}, {533, 800}}, OrientedCase{"jpg", 4, {1000, 1500}, {533, 800}},
        OrientedCase{"jpg", 5, {1000, 1500}, {533, 800}}, OrientedCase{"jpg", 6, {1000, 1500}, {533, 800}},
        OrientedCase{"jpg", 7, {1000, 1500}, {533, 800}}, OrientedCase{"jpg", 8, {1000, 1500}, {533, 800}},
        // Shrunk while decoding (by 2), then turned.
        OrientedCase{"jpg", 6, {2400, 4000}, {480, 800}},
        // Already the thumbnail's size once upright: decoded whole, then turned.
        OrientedCase{"jpg", 8, {600, 800}, {600, 800}},
        // Landscapes stored as portraits.
        OrientedCase{"jpg", 5, {1500, 1000}, {800, 533}}, OrientedCase{"png", 6, {300, 200}, {800, 533}},
        OrientedCase{"webp", 8, {1000, 1500}, {533, 800}}, OrientedCase{"webp", 3, {1000, 1500}, {533, 800}},
        OrientedCase{"tif", 7, {1000, 1500}, {533, 800}}, OrientedCase{"png", 2, {1000, 1500}, {533, 800}}));

// The turn itself against libvips' autorot, exactly, in every sample format and band count.
TEST(Upright, TurnsAsLibvipsAutorotDoes)
{
    ASSERT_TRUE(detail::ensure_vips());
    for (const SampleFormat format : {SampleFormat::U8, SampleFormat::U16, SampleFormat::F32})
        for (const std::uint32_t bands : {1u, 2u, 3u, 4u})
            for (Orientation orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(std::to_string(orientation) + ", " + std::to_string(bands) + " bands, format "
                             + std::to_string(static_cast<int>(format)));
                const Image stored = testing::pattern({7, 4}, bands, format, 5);
                auto wrapped = detail::wrap_image(stored);
                ASSERT_TRUE(wrapped);
                ImageRef tagged;
                ASSERT_EQ(vips_copy(wrapped->get(), tagged.out(), nullptr), 0);
                vips_image_set_int(tagged.get(), VIPS_META_ORIENTATION, orientation);
                ImageRef turned;
                ASSERT_EQ(vips_autorot(tagged.get(), turned.out(), nullptr), 0);
                const Image expected = realised(turned.get());
                const Image ours = upright(stored, orientation);
                ASSERT_EQ(ours.size(), expected.size());
                EXPECT_EQ(ours.samples, expected.samples);
            }
}

TEST(Upright, OutOfRangeTagsLeaveThePictureAsStored)
{
    const Image stored = testing::pattern({5, 3}, 3, SampleFormat::U8);
    for (const Orientation orientation : {0, 9, -1}) {
        EXPECT_EQ(upright_size(stored.size(), orientation), stored.size());
        EXPECT_EQ(upright(stored, orientation).samples, stored.samples);
    }
}

}  // namespace
}  // namespace vellomar::imaging

// An import that runs out of room: the original or thumbnail being written is never left short
// under its own name, and no temporary file stays behind.

#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/upload.h"

#include "support/gallery_fixture.h"
#include "support/small_file_system.h"

#include <random>

#include <unistd.h>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

std::string random_bytes(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// A picture of noise, which compresses badly: its thumbnail is much larger than itself.
void write_noise_picture(const fs::path& path, imaging::Size size)
{
    imaging::Image image = imaging::Image::blank(size, 3, imaging::SampleFormat::U8);
    std::mt19937 random(11);
    for (auto& sample : std::get<std::vector<std::uint8_t>>(image.samples))
        sample = static_cast<std::uint8_t>(random());
    if (auto saved = imaging::save_image(image, path); !saved)
        throw std::runtime_error(saved.error());
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(sources);
        write_picture(sources / "a.png", {40, 30}, 50);
    }

    // A gallery under `root` holding a.png, imported whole.
    void make_gallery(const fs::path& gallery_root)
    {
        root = gallery_root;
        fs::create_directories(root);
        dir = write_gallery(root, "g");
        app = std::make_unique<FakeApp>(root);
        ASSERT_TRUE(wait_for(upload_pictures(*app, "g", {(sources / "a.png").native()})));
        original = read_file(dir / "originals" / "a.png");
        thumbnail = read_file(dir / "thumbnails" / "a.png");
    }

    // The gallery as it was: the one picture whole, no temporary file beside it.
    void expect_unchanged()
    {
        EXPECT_EQ(listed_names(dir / "originals"), std::vector<std::string>{"a.png"});
        EXPECT_EQ(listed_names(dir / "thumbnails"), std::vector<std::string>{"a.png"});
        EXPECT_TRUE(read_file(dir / "originals" / "a.png") == original);
        EXPECT_TRUE(read_file(dir / "thumbnails" / "a.png") == thumbnail);
        auto listed = get_gallery(*app, "g");
        ASSERT_TRUE(listed) << listed.error();
        ASSERT_EQ(listed->pictures.size(), 1u);
        EXPECT_EQ(listed->pictures[0].original_file_name, "a.png");
    }

    TempDir temp;
    fs::path sources = temp.path() / "chosen";
    fs::path root;
    fs::path dir;
    std::unique_ptr<FakeApp> app;
    std::string original;
    std::string thumbnail;
};

TEST_F(FullDisk, AnOriginalThatDoesNotFitOnASmallFileSystem)
{
    const fs::path small = temp.path() / "small";
    vellomar::testing::SmallFileSystem file_system(small, "size=1m");
    if (file_system.refusal())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << *file_system.refusal();

    make_gallery(small / "root");
    // Under the same name, replacing the whole copy, and under a new name.
    fs::create_directories(sources / "big");
    write_file(sources / "big" / "a.png", random_bytes(3 << 20));
    write_file(sources / "big" / "new.png", random_bytes(3 << 20));
    for (const char* name : {"a.png", "new.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (sources / "big" / name).native();
        EXPECT_EQ(error_of(wait_for(upload_pictures(*app, "g", {path}))),
                  "Failed to copy file: No space left on device (file 1 of 1: " + path + ")");
        expect_unchanged();
    }
}

TEST_F(FullDisk, AFileSizeLimitStopsTheOriginalOrTheThumbnail)
{
    make_gallery(temp.path() / "root");
    write_file(sources / "big.png", random_bytes(256 << 10));
    fs::create_directories(sources / "noise");
    write_noise_picture(sources / "noise" / "a.png", {80, 60});
    ASSERT_LT(fs::file_size(sources / "noise" / "a.png"), 64u << 10);

    std::expected<std::vector<records::Picture>, std::string> copy_failed, thumbnail_failed;
    {
        FileSizeLimit limit(64 << 10);
        copy_failed = wait_for(upload_pictures(*app, "g", {(sources / "big.png").native()}));
        thumbnail_failed = wait_for(upload_pictures(*app, "g", {(sources / "noise" / "a.png").native()}));
    }

    EXPECT_EQ(error_of(copy_failed),
              "Failed to copy file: File too large (file 1 of 1: " + (sources / "big.png").native() + ")");
    ASSERT_FALSE(thumbnail_failed);
    EXPECT_TRUE(thumbnail_failed.error().starts_with("Thumbnail generation failed: Failed to save thumbnail: "))
        << thumbnail_failed.error();
    // The noise picture's original fitted but its thumbnail did not: the file failed, and the old
    // a.png stays whole, original and thumbnail.
    expect_unchanged();
}

}  // namespace
}  // namespace vellomar::commands::gallery

/*
 * Runs every file of the PngSuite collection through decode_picture and the thumbnail job. Files
 * whose names begin with x must fail with the open-failure prefix. The rest must decode to 1 to 4
 * bands and give a thumbnail of the fitted size, with the same sample format and band count. The
 * final counts make the test fail if files are added to or removed from the folder.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

namespace vellomar::imaging {
namespace {

// PngSuite lives beside the project (never copied into it); x*.png are the corrupt files.
TEST(PngSuite, DecodesEveryValidFileAndRefusesEveryCorruptOne)
{
    const std::filesystem::path dir = std::filesystem::path(VELLOMAR_TESTDATA_DIR) / "pngsuite" / "png";
    // Without the data the test is skipped, not failed.
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "PngSuite not found at " << dir << " (set VELLOMAR_TESTDATA_DIR); skipping";
    testing::TempDir out;
    int valid = 0, corrupt = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".png")
            continue;
        const std::string name = entry.path().filename().string();
        auto decoded = decode_picture(entry.path());
        if (name.starts_with("x")) {
            ++corrupt;
            ASSERT_FALSE(decoded) << name << " is corrupt but decoded";
            EXPECT_TRUE(decoded.error().starts_with("Failed to open image: ")) << name << ": " << decoded.error();
            continue;
        }
        ++valid;
        ASSERT_TRUE(decoded) << name << ": " << decoded.error();
        EXPECT_GE(decoded->bands, 1u);
        EXPECT_LE(decoded->bands, 4u);
        // The whole job as well: a thumbnail in the source's own format.
        auto done = generate_thumbnail(entry.path(), out / name, nullptr);
        ASSERT_TRUE(done) << name << ": " << done.error();
        auto thumb = decode_picture(out / name);
        ASSERT_TRUE(thumb) << name;
        EXPECT_EQ(thumb->size(), fit_size(decoded->size(), thumbnail_box)) << name;
        EXPECT_EQ(thumb->format(), decoded->format()) << name;
        EXPECT_EQ(thumb->bands, decoded->bands) << name;
    }
    EXPECT_EQ(corrupt, 14);
    EXPECT_EQ(valid, 161);
}

}  // namespace
}  // namespace vellomar::imaging

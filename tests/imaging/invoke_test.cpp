// The image pipeline through the command harness: what an import's failure prints.

#include "fixtures.h"
#include "support/invoke_fixture.h"

namespace vellomar::commands::testing {
namespace {

// libvips prints warnings while it fails on a truncated JPEG; the harness's standard error holds
// the error text alone, which still names them.
TEST_F(GalleryInvoke, LibraryWarningsStayInTheErrorText)
{
    const fs::path dir = write_gallery(root, "g");
    const fs::path picture = temp.path() / "cut.jpg";
    imaging::testing::write_file(picture, imaging::testing::make_truncated_jpeg());
    const Result result = invoke("upload_pictures", upload_args("g", {picture}));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("Thumbnail generation failed: Failed to open image: ")) << result.err;
    EXPECT_NE(result.err.find("error in tile"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("VIPS-WARNING"), std::string::npos) << result.err;
    EXPECT_TRUE(listed_names(dir / "thumbnails").empty());
}

}  // namespace
}  // namespace vellomar::commands::testing

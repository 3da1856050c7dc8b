// Picture import end to end through the command harness, with small pictures made by the image
// pipeline and the watermark named in the settings store file.

#include "support/invoke_fixture.h"

#include "imaging/thumbnail.h"

#include <set>

namespace vellomar::commands::testing {
namespace {

class GalleryUploadInvoke : public GalleryInvoke {
protected:
    void SetUp() override
    {
        GalleryInvoke::SetUp();
        chosen = temp.path() / "chosen";
        fs::create_directories(chosen);
        write_picture(chosen / "a.jpg", {640, 480}, 30);
        write_picture(chosen / "b.jpg", {300, 900}, 60);
        write_file(chosen / "notes.txt", "plain text");
        // A missing watermark file: the import goes on without one.
        json::Object owner;
        owner.emplace("watermarkPath", (chosen / "missing-watermark.png").native());
        json::Object settings;
        settings.emplace("localRootFolder", root.native());
        settings.emplace("owner", std::move(owner));
        set_settings(json::to_compact(json::Value(std::move(settings))));
        dir = write_gallery(root, "g", gallery_object("g", "g"));
    }

    fs::path chosen;
    fs::path dir;
};

TEST_F(GalleryUploadInvoke, NumbersCoverAndFailures)
{
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"})
        write_file(dir / "originals" / name, "");
    run({
        {"upload_pictures", upload_args("g", {chosen / "a.jpg", chosen / "b.jpg"}),
         Answer{
             R"([{"id":"g_5","referenceNumber":"0006","originalFileName":"a.jpg","thumbnailPath":"thumbnails/a.jpg","price":null,"syncedToCloud":false},
                    {"id":"g_6","referenceNumber":"0007","originalFileName":"b.jpg","thumbnailPath":"thumbnails/b.jpg","price":null,"syncedToCloud":false}])"}},
        {"get_gallery", id_arg("g"),
         Answer{R"({"thumbnailPictureId":"g_5","thumbnailUrl":"thumbnails/a.jpg","pictureCount":7})"}},
        {"upload_pictures", upload_args("g", {chosen / "b.jpg"}),
         Answer{R"([{"id":"g_7","originalFileName":"b.jpg"}])"}},
        {"get_gallery", id_arg("g"), Answer{R"({"thumbnailPictureId":"g_5","thumbnailUrl":"thumbnails/a.jpg"})"}},
        {"upload_pictures", upload_args("g", {chosen / "notes.txt"}),
         ErrorPrefix{"Thumbnail generation failed: Failed to open image: "}},
        {"upload_pictures", upload_args("g", {chosen / "a.jpg", chosen / "gone.jpg", chosen / "b.jpg"}),
         Error{"Failed to copy file: No such file or directory (file 2 of 3: " + (chosen / "gone.jpg").native() + ")"}},
        {"upload_pictures", upload_args("G", {}), Error{"Gallery not found: G"}},
        {"upload_pictures", upload_args("g", {}), Answer{"[]"}},
        {"upload_pictures", R"({"galleryId":"g","filePaths":"a.jpg"})",
         ErrorPrefix{"invalid args `filePaths` for command `upload_pictures`: "}},
    });
    EXPECT_FALSE(fs::exists(dir / "originals" / "notes.txt"));
    EXPECT_FALSE(fs::exists(dir / "originals" / "gone.jpg"));
    EXPECT_EQ(imaging::decode_picture(dir / "thumbnails" / "a.jpg").value().size(), (imaging::Size{800, 600}));
    EXPECT_EQ(imaging::decode_picture(dir / "thumbnails" / "b.jpg").value().size(), (imaging::Size{267, 800}));
}

// Thumbnails made ahead on the run time's pool for the files after a failing one leave nothing, and
// neither does the failing file: the gallery holds the first 40 pictures, its cover the first, and no
// temporary file. The error names the failing file.
TEST_F(GalleryUploadInvoke, AFailureAtFile40Of100)
{
    std::vector<fs::path> paths;
    for (unsigned i = 0; i < 100; ++i) {
        paths.push_back(chosen / ("p" + std::to_string(i) + ".jpg"));
        if (i == 40)
            write_file(paths.back(), "not a picture");
        else
            write_picture(paths.back(), {48, 32}, static_cast<std::uint8_t>(2 * i));
    }
    run({{"upload_pictures", upload_args("g", paths),
          ErrorPrefix{"Thumbnail generation failed: Failed to open image: "}},
         {"get_gallery", id_arg("g"), Answer{R"({"thumbnailUrl":"thumbnails/p0.jpg","pictureCount":40})"}}});
    std::set<std::string> originals, thumbnails, expected;
    for (const auto& name : listed_names(dir / "originals"))
        originals.insert(name);
    for (const auto& name : listed_names(dir / "thumbnails"))
        thumbnails.insert(name);
    for (unsigned i = 0; i < 40; ++i)
        expected.insert("p" + std::to_string(i) + ".jpg");
    EXPECT_EQ(thumbnails, expected);
    EXPECT_EQ(originals, expected);
}

// The page's arguments as JSON: a NUL written as \u0000 reaches the command whole and is refused.
TEST_F(GalleryUploadInvoke, HostileNamesAndPaths)
{
    const std::string a = (chosen / "a.jpg").native();
    run({
        {"upload_pictures",
         R"({"galleryId":"g","filePaths":[)" + json::quote(a) + R"(,)"
             + json::quote(a + std::string("\0/../../renamed.jpg", 19)) + "]}",
         Error{"Invalid file path: \"" + a + R"(\0/../../renamed.jpg" holds a NUL (file 2 of 2: )" + a
               + R"(\0/../../renamed.jpg))"}},
        {"delete_picture", R"({"galleryId":"g","fileName":"a.jpg\u0000.txt"})",
         Error{
             R"(Invalid file name: "a.jpg\0.txt" is not a plain file name (empty, ".", "..", or holding "/", "\" or a NUL))"}},
        {"set_gallery_thumbnail", R"({"galleryId":"g","pictureId":"g_0","picturePath":"../../../../../etc/passwd"})",
         Error{R"(Invalid picture path: "../../../../../etc/passwd" is absolute or leads out of the gallery folder)"}},
        // The file before the refused one is imported, cover and all.
        {"get_gallery", id_arg("g"),
         Answer{R"({"thumbnailUrl":"thumbnails/a.jpg","pictures":[{"originalFileName":"a.jpg"}]})"}},
        {"delete_picture", R"({"galleryId":"g","fileName":"a.jpg"})", Answer{"true"}},
    });
    EXPECT_TRUE(listed_names(dir / "originals").empty());
    EXPECT_TRUE(listed_names(dir / "thumbnails").empty());
}

}  // namespace
}  // namespace vellomar::commands::testing

// Symbolic links planted below the root folder are never followed: the commands refuse a link
// where a folder or a picture should be, and the listings pass over it.

#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/upload.h"

#include "support/gallery_fixture.h"

#include <map>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

class Links : public GalleryWithSources {
protected:
    void SetUp() override
    {
        GalleryWithSources::SetUp();
        fs::create_directories(outside / "folder");
        write_file(outside / "victim.jpg", "precious");
        write_file(outside / "folder" / "victim.jpg", "precious too");
        write_picture(sources / "a.png", {40, 30}, 50);
        write_picture(sources / "victim.jpg", {40, 30}, 50);
    }

    // Everything outside the root folder, by relative path, with its content.
    std::map<std::string, std::string> outside_files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(outside))
            files[fs::relative(entry.path(), outside).native()] =
                entry.is_regular_file() ? read_file(entry.path()) : std::string("(folder)");
        return files;
    }

    fs::path outside = temp.path() / "outside";
};

TEST_F(Links, ALinkWhereAFolderOrPictureShouldBeIsRefused)
{
    enum class Command { Import, Read, Delete };
    struct Case {
        const char* what;
        std::string link;  // relative to the gallery folder
        fs::path target;   // relative to the outside folder
        Command command;
        std::string file;
        std::string error_before_path;
    };
    const Case cases[] = {
        {"originals folder, import", "originals", "folder", Command::Import, "a.png", "Failed to copy file: "},
        {"thumbnails folder, import", "thumbnails", "folder", Command::Import, "a.png",
         "Thumbnail generation failed: Failed to save thumbnail: "},
        {"original, import", "originals/victim.jpg", "victim.jpg", Command::Import, "victim.jpg",
         "Failed to copy file: "},
        {"thumbnail, import", "thumbnails/victim.jpg", "victim.jpg", Command::Import, "victim.jpg",
         "Thumbnail generation failed: Failed to save thumbnail: "},
        {"originals folder, reading", "originals", "folder", Command::Read, "", "Failed to read originals folder: "},
        {"originals folder, deletion", "originals", "folder", Command::Delete, "victim.jpg",
         "Failed to delete original file: "},
        {"thumbnails folder, deletion", "thumbnails", "folder", Command::Delete, "victim.jpg",
         "Failed to delete thumbnail file: "},
        {"original, deletion", "originals/victim.jpg", "victim.jpg", Command::Delete, "victim.jpg",
         "Failed to delete original file: "},
    };
    const auto before = outside_files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        dir = write_gallery(root, "g");
        // The gallery's own copy of the picture, where the link does not take its place.
        write_file(dir / "originals" / "victim.jpg", "the gallery's own");
        fs::remove_all(dir / c.link);
        fs::create_symlink(outside / c.target, dir / c.link);

        std::string error;
        // An import's text ends by naming the file it stopped at.
        std::string note;
        switch (c.command) {
        case Command::Import:
            error = error_of(wait_for(upload_pictures(app, "g", {(sources / c.file).native()})));
            note = " (file 1 of 1: " + (sources / c.file).native() + ")";
            break;
        case Command::Read: error = error_of(get_gallery(app, "g")); break;
        case Command::Delete: error = error_of(wait_for(delete_picture(app, "g", c.file))); break;
        }
        EXPECT_EQ(error, c.error_before_path + "Symbolic link refused: " + (dir / c.link).native() + note);
        EXPECT_EQ(outside_files(), before);
        if (c.command == Command::Delete && !fs::is_symlink(dir / "originals")) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "originals" / "victim.jpg")))
                << "nothing is removed before both places are known to be real";
        }
    }
}

TEST_F(Links, ListingsPassOverLinks)
{
    // A linked gallery folder, and a folder whose metadata.json is a link.
    fs::path elsewhere = write_gallery(outside, "linked");
    fs::create_directory_symlink(elsewhere, root / "linked");
    write_file(outside / "metadata.json", json::to_pretty(json::Value(gallery_object("m", "m"))));
    fs::create_directories(root / "m");
    fs::create_symlink(outside / "metadata.json", root / "m" / "metadata.json");
    // Links among the originals: to a file and to a folder.
    write_file(dir / "originals" / "a.jpg", "a");
    write_file(dir / "originals" / "b.jpg", "b");
    fs::create_symlink(outside / "victim.jpg", dir / "originals" / "l.jpg");
    fs::create_directory_symlink(outside / "folder", dir / "originals" / "f");

    auto galleries = get_galleries(app);
    ASSERT_TRUE(galleries) << galleries.error();
    ASSERT_EQ(galleries->size(), 1u);
    EXPECT_EQ((*galleries)[0].id, "g");
    EXPECT_EQ((*galleries)[0].picture_count, 4) << "the count takes every entry, links too";

    auto gallery = get_gallery(app, "g");
    ASSERT_TRUE(gallery) << gallery.error();
    std::vector<std::string> expected;
    auto order = listed_names(dir / "originals");
    for (std::size_t n = 0; n < order.size(); ++n)
        if (order[n] == "a.jpg" || order[n] == "b.jpg")
            expected.push_back("g_" + std::to_string(n));
    std::vector<std::string> ids;
    for (const auto& picture : gallery->pictures)
        ids.push_back(picture.id);
    EXPECT_EQ(ids, expected) << "links are skipped and use up their positions";

    for (std::string id : {"linked", "m"}) {
        EXPECT_EQ(error_of(get_gallery(app, id)), "Gallery not found: " + id);
        EXPECT_EQ(error_of(wait_for(delete_gallery(app, id))), "Gallery not found: " + id);
    }
    EXPECT_TRUE(fs::exists(elsewhere / "metadata.json"));
    EXPECT_TRUE(fs::exists(outside / "metadata.json"));
}

TEST_F(Links, DeleteGalleryRemovesLinksNotWhatTheyPointTo)
{
    const auto before = outside_files();
    fs::create_symlink(outside / "victim.jpg", dir / "originals" / "l.jpg");
    fs::create_directory_symlink(outside / "folder", dir / "thumbnails" / "f");
    fs::create_directories(dir / "extra" / "deeper");
    write_file(dir / "extra" / "deeper" / "x", "x");
    fs::create_directory_symlink(outside, dir / "extra" / "deeper" / "out");

    EXPECT_EQ(wait_for(delete_gallery(app, "g")), true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
    EXPECT_EQ(outside_files(), before);
}

}  // namespace
}  // namespace vellomar::commands::gallery

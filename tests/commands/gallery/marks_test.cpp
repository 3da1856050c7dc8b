/*
 * Tests for four gallery commands: setting the cover, marking a gallery or a picture as published,
 * and deleting a picture. SetUp writes one gallery "gid" into a temporary root. Its record is
 * already published, with a cover at thumbnails/x.jpg and the synced list x.jpg, a.jpg, x.jpg.
 * Each of x, a and b has an original and a thumbnail. Each command runs against a FakeApp on that
 * root and is awaited with wait_for. Its effect is then read back from metadata.json, either as a
 * typed record through stored() or as raw text when a test needs the file byte for byte.
 */
#include "commands/gallery/gallery_commands.h"

#include "support/gallery_fixture.h"
#include "support/permissions.h"
#include "records/gallery.h"

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

class Marks : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto record = gallery_object("gid", "gid");
        record["syncedToCloud"] = true;
        // x.jpg is listed twice on purpose: the deletion cases show that deleting x.jpg drops only
        // one of the two entries ({"a.jpg", "x.jpg"} remains), and marking a name that is already
        // listed adds nothing.
        record["syncedPictures"] = json::Array{"x.jpg", "a.jpg", "x.jpg"};
        record["thumbnailPictureId"] = "gid_0";
        record["thumbnailUrl"] = "thumbnails/x.jpg";
        dir = write_gallery(root.path(), "gid", record);
        for (const char* name : {"x.jpg", "a.jpg", "b.jpg"}) {
            write_file(dir / "originals" / name, "o");
            write_file(dir / "thumbnails" / name, "t");
        }
    }
    // Parses through the same record reader the commands use; value() throws if metadata.json no
    // longer parses, so a test that corrupts the file must not call it afterwards.
    records::Gallery stored() const { return records::gallery_from_json(read_file(dir / "metadata.json")).value(); }

    TempDir root;
    FakeApp app{root.path()};
    fs::path dir;
};

TEST_F(Marks, SetThumbnailStoresWhatItIsGivenAndUnpublishes)
{
    // Neither the picture id nor the path is checked against the gallery's files: both are stored
    // as given.
    EXPECT_EQ(wait_for(set_gallery_thumbnail(app, "gid", "nobody_42", "no/such/file.png")), true);
    auto g = stored();
    EXPECT_EQ(g.thumbnail_picture_id, "nobody_42");
    EXPECT_EQ(g.thumbnail_url, "no/such/file.png");
    // Changing the cover unpublishes the gallery but keeps the per-picture synced list (still 3
    // entries).
    EXPECT_FALSE(g.synced_to_cloud);
    EXPECT_EQ(g.synced_pictures.size(), 3u);
}

TEST_F(Marks, MarkGallerySynced)
{
    // Starts from an unpublished gallery, since setting the cover clears synced_to_cloud.
    ASSERT_EQ(wait_for(set_gallery_thumbnail(app, "gid", "gid_1", "thumbnails/a.jpg")), true);
    EXPECT_EQ(wait_for(mark_gallery_synced(app, "gid")), true);
    EXPECT_TRUE(stored().synced_to_cloud);
    // Marking an already published gallery succeeds and leaves it published.
    EXPECT_EQ(wait_for(mark_gallery_synced(app, "gid")), true);
    EXPECT_TRUE(stored().synced_to_cloud);
}

TEST_F(Marks, MarkPictureSyncedAppendsNewNamesOnly)
{
    // The file is rewritten even when nothing changes: unknown keys disappear.
    auto record = read_metadata(dir).as_object();
    record["extra"] = "dropped on rewrite";
    write_file(dir / "metadata.json", json::to_pretty(json::Value(record)));

    // a.jpg is already listed, so the list keeps its three entries, duplicate included.
    EXPECT_EQ(wait_for(mark_picture_synced(app, "gid", "a.jpg")), true);
    EXPECT_EQ(stored().synced_pictures, (std::vector<std::string>{"x.jpg", "a.jpg", "x.jpg"}));
    // The rewrite goes through the typed record, so keys it does not know, like "extra", are lost.
    EXPECT_EQ(read_metadata(dir).find("extra"), nullptr);

    // Names are compared case-sensitively, so "A.jpg" is a new entry, and a name with no original
    // in the gallery is accepted too.
    EXPECT_EQ(wait_for(mark_picture_synced(app, "gid", "A.jpg")), true);
    EXPECT_EQ(wait_for(mark_picture_synced(app, "gid", "never-imported.jpg")), true);
    EXPECT_EQ(stored().synced_pictures,
              (std::vector<std::string>{"x.jpg", "a.jpg", "x.jpg", "A.jpg", "never-imported.jpg"}));
}

TEST_F(Marks, UnknownGalleryAndBrokenRecord)
{
    // Gallery ids are case-sensitive: "GID" does not find "gid", and all four commands report it
    // the same way.
    EXPECT_EQ(wait_for(set_gallery_thumbnail(app, "GID", "p", "q")).error(), "Gallery not found: GID");
    EXPECT_EQ(wait_for(mark_gallery_synced(app, "GID")).error(), "Gallery not found: GID");
    EXPECT_EQ(wait_for(mark_picture_synced(app, "GID", "a.jpg")).error(), "Gallery not found: GID");
    EXPECT_EQ(wait_for(delete_picture(app, "GID", "a.jpg")).error(), "Gallery not found: GID");

    // Truncated JSON: the record cannot be parsed.
    write_file(dir / "metadata.json", "{\"id\": \"gid\",");
    auto deleted = wait_for(delete_picture(app, "gid", "a.jpg"));
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(deleted.error().starts_with("Failed to parse metadata: ")) << deleted.error();
    // The parse error stops the deletion before any file is removed.
    EXPECT_TRUE(fs::exists(dir / "originals" / "a.jpg"));
}

TEST_F(Marks, DeletePictureRefusesNamesThatAreNotPlain)
{
    // Decoy files outside originals/ and thumbnails/ that a name escaping the gallery folder could
    // reach.
    fs::create_directories(root.path() / "other");
    write_file(root.path() / "other" / "x.jpg", "keep");
    write_file(dir / "x.jpg", "keep");
    // Ten names, the last one ten bytes long with an embedded NUL, so that a check cut short at
    // the NUL would see the acceptable "x.jpg".
    const std::string names[] = {"",          ".",      "..",     "../x.jpg", "..\\other\\x.jpg",
                                 "sub/x.jpg", "/x.jpg", "x.jpg/", "x\\.jpg",  std::string("x.jpg\0.txt", 10)};
    for (const std::string& name : names) {
        auto refused = wait_for(delete_picture(app, "gid", name));
        ASSERT_FALSE(refused) << name;
        EXPECT_TRUE(refused.error().starts_with("Invalid file name: ")) << refused.error();
    }
    for (fs::path kept :
         {root.path() / "other" / "x.jpg", dir / "x.jpg", dir / "originals" / "x.jpg", dir / "thumbnails" / "x.jpg"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // The refused calls leave the record alone as well as the files.
    EXPECT_EQ(stored().synced_pictures.size(), 3u);
}

TEST_F(Marks, DeletePictureRemovesFilesAndTidiesTheRecord)
{
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::string> cover_before;
        std::vector<std::string> synced_after;
        bool cover_cleared;
    };
    // Cover cleared only when the cover path is thumbnails/<deleted file>; the synced list loses
    // one entry only when the file is listed (b.jpg never is).
    const Case cases[] = {
        {"published cover", "x.jpg", "thumbnails/x.jpg", {"a.jpg", "x.jpg"}, true},
        {"published, not the cover", "a.jpg", "thumbnails/x.jpg", {"x.jpg", "x.jpg"}, false},
        {"unpublished cover", "b.jpg", "thumbnails/b.jpg", {"x.jpg", "a.jpg", "x.jpg"}, true},
        {"neither", "b.jpg", "thumbnails/x.jpg", {"x.jpg", "a.jpg", "x.jpg"}, false},
    };
    for (const Case& c : cases) {
        // Sets the cover for this case, which also unpublishes the gallery; cover-id is an
        // arbitrary id, since ids are not checked.
        ASSERT_EQ(wait_for(set_gallery_thumbnail(app, "gid", "cover-id", *c.cover_before)), true);
        EXPECT_EQ(wait_for(delete_picture(app, "gid", c.file)), true) << c.what;
        EXPECT_FALSE(fs::exists(dir / "originals" / c.file)) << c.what;
        EXPECT_FALSE(fs::exists(dir / "thumbnails" / c.file)) << c.what;
        auto g = stored();
        EXPECT_EQ(g.synced_pictures, c.synced_after) << c.what;
        EXPECT_EQ(g.thumbnail_url.has_value(), !c.cover_cleared) << c.what;
        EXPECT_EQ(g.thumbnail_picture_id.has_value(), !c.cover_cleared) << c.what;
        // Put the files and marks back for the next case.
        write_file(dir / "originals" / c.file, "o");
        write_file(dir / "thumbnails" / c.file, "t");
        // Restores the synced list for the next case; the cover is reset by the next case's first
        // call.
        auto record = read_metadata(dir).as_object();
        record["syncedPictures"] = json::Array{"x.jpg", "a.jpg", "x.jpg"};
        write_file(dir / "metadata.json", json::to_pretty(json::Value(record)));
    }
}

TEST_F(Marks, DeletePictureWithMissingFiles)
{
    std::string before = read_file(dir / "metadata.json");
    EXPECT_EQ(wait_for(delete_picture(app, "gid", "ghost.jpg")), true);
    // Deleting a picture that has no files and no marks leaves metadata.json byte-identical.
    EXPECT_EQ(read_file(dir / "metadata.json"), before);

    fs::remove(dir / "thumbnails" / "b.jpg");
    // A missing thumbnail alone does not fail the deletion of the original.
    EXPECT_EQ(wait_for(delete_picture(app, "gid", "b.jpg")), true);
    EXPECT_FALSE(fs::exists(dir / "originals" / "b.jpg"));
}

TEST_F(Marks, DeletePictureRefusesAFolderUnderThePictureName)
{
    fs::create_directories(dir / "originals" / "folder.jpg");
    write_file(dir / "thumbnails" / "folder.jpg", "t");
    // The original is removed first: its failure stops the command before the thumbnail is
    // touched.
    EXPECT_EQ(wait_for(delete_picture(app, "gid", "folder.jpg")).error(),
              "Failed to delete original file: Is a directory");
    EXPECT_TRUE(fs::exists(dir / "thumbnails" / "folder.jpg"));

    fs::create_directories(dir / "thumbnails" / "b2.jpg");
    write_file(dir / "originals" / "b2.jpg", "o");
    // Here the original is already gone when the thumbnail fails, so that order shows in the files
    // left behind.
    EXPECT_EQ(wait_for(delete_picture(app, "gid", "b2.jpg")).error(),
              "Failed to delete thumbnail file: Is a directory");
    EXPECT_FALSE(fs::exists(dir / "originals" / "b2.jpg"));
}

// A picture that cannot be looked at (a folder without search permission) is not a picture that
// is gone: the deletion fails before anything is removed, or the original would stay and come
// back unpublished, without its thumbnail.
TEST_F(Marks, DeletePictureFailsWhenAFileCannotBeLookedAt)
{
    struct Case {
        const char* folder;
        std::string error;
    };
    const Case cases[] = {
        {"originals", "Failed to delete original file: Permission denied"},
        {"thumbnails", "Failed to delete thumbnail file: Permission denied"},
    };
    const std::string record = read_file(dir / "metadata.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Removes every permission from one folder, so the file in it cannot be looked at.
        fs::permissions(dir / c.folder, fs::perms::none);
        Result<bool> deleted;
        {
            vellomar::testing::PermissionsHeld held;
            // When the permissions are not enforced, as for root, the test skips instead of
            // checking a deletion that would succeed.
            if (!held.ok())
                GTEST_SKIP() << "file modes cannot be made to hold for root here: " << held.error();
            deleted = wait_for(delete_picture(app, "gid", "x.jpg"));
        }
        // Restores access before the checks, which read files in that same folder.
        fs::permissions(dir / c.folder, fs::perms::owner_all);
        EXPECT_EQ(error_of(deleted), c.error);
        EXPECT_EQ(read_file(dir / "originals" / "x.jpg"), "o");
        EXPECT_EQ(read_file(dir / "thumbnails" / "x.jpg"), "t");
        // Nothing was removed and the record is byte-identical, so the failure came before any
        // change.
        EXPECT_EQ(read_file(dir / "metadata.json"), record);
    }
}

}  // namespace
}  // namespace vellomar::commands::gallery

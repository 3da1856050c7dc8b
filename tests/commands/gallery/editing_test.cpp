/*
 * Tests creating, updating and deleting a gallery through the commands, with a FakeApp whose root
 * folder does not exist yet. Each result is checked against the returned record, the metadata.json
 * on disk and the listing from get_galleries. The full-disk and busy-folder cases mount a
 * SmallFileSystem and skip when it cannot be mounted.
 */
#include "commands/gallery/gallery_commands.h"

#include "support/gallery_fixture.h"
#include "support/small_file_system.h"
#include "records/gallery.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;
using vellomar::testing::SmallFileSystem;

// A tmpfs with room for `entries` entries, its own root among them: the entry after the last
// fails as on a full disk.
std::string room_for(int entries) { return "size=1m,nr_inodes=" + std::to_string(entries); }

class Editing : public ::testing::Test {
protected:
    // Members start in declaration order, so temp must come first: root is built from temp.path(),
    // and app from root.
    TempDir temp;
    // Never created by the fixture, so the create tests show that create_gallery makes the missing
    // folders itself. Tests that need root to exist create it first.
    fs::path root = temp.path() / "not" / "yet";
    FakeApp app{root};
};

// Only the password varies between callers. Its presence, not its text, is what sets has_password.
records::CreateGalleryRequest create_request(std::optional<std::string> password = std::nullopt)
{
    return {"Smith wedding", "Summer", "2024-06-01", true, std::move(password), true, 12.5};
}

TEST_F(Editing, CreateMakesTheFoldersAndWritesTheAnswer)
{
    auto created = create_gallery(app, create_request());
    ASSERT_TRUE(created) << created.error();
    const records::Gallery& g = *created;
    // A new gallery's id is twelve symbols, and its public gallery_id starts out equal to it.
    EXPECT_EQ(g.id.size(), 12u);
    EXPECT_EQ(g.gallery_id, g.id);
    EXPECT_EQ(g.name, "Smith wedding");
    EXPECT_EQ(g.description, "Summer");
    EXPECT_EQ(g.gallery_date, "2024-06-01");
    EXPECT_TRUE(g.is_public);
    EXPECT_FALSE(g.has_password);
    EXPECT_EQ(g.picture_count, 0);
    EXPECT_EQ(g.default_picture_price, 12.5);
    EXPECT_FALSE(g.synced_to_cloud);
    EXPECT_EQ(g.thumbnail_picture_id, std::nullopt);
    EXPECT_EQ(g.thumbnail_url, std::nullopt);
    EXPECT_TRUE(g.should_sync);
    EXPECT_TRUE(g.synced_pictures.empty());
    EXPECT_TRUE(g.created_at.ends_with("+00:00"));

    fs::path dir = root / g.id;
    EXPECT_TRUE(fs::is_directory(dir / "originals"));
    EXPECT_TRUE(fs::is_directory(dir / "thumbnails"));
    // Byte for byte: the file must be exactly the pretty JSON of the record that was returned.
    EXPECT_EQ(read_file(dir / "metadata.json"), records::gallery_to_pretty_json(g));
    // Exactly originals, thumbnails and metadata.json. A temporary file left from the atomic write
    // would make this four.
    EXPECT_EQ(listed_names(dir).size(), 3u) << "no temporary file may be left beside metadata.json";

    auto listed = get_galleries(app).value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], g);
}

TEST_F(Editing, PasswordPresenceSetsHasPassword)
{
    // An empty password still counts as a password, so only nullopt leaves has_password false.
    EXPECT_TRUE(create_gallery(app, create_request("")).value().has_password);
    EXPECT_TRUE(create_gallery(app, create_request("secret")).value().has_password);
    EXPECT_FALSE(create_gallery(app, create_request()).value().has_password);
    // The password text itself must not appear in any gallery's record.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(read_file(entry.path() / "metadata.json").find("secret"), std::string::npos);
}

TEST_F(Editing, CreateFailures)
{
    fs::create_directories(root.parent_path());
    // root is now a regular file, so creating the gallery folder beneath it fails with ENOTDIR.
    write_file(root, "");
    EXPECT_EQ(create_gallery(app, create_request()).error(), "Failed to create gallery folder: Not a directory");
    // With no settings stored, the command fails before touching the disk.
    FakeApp unconfigured;
    EXPECT_EQ(create_gallery(unconfigured, create_request()).error(), "Settings not found");
}

// The step of a creation that runs out of room names itself ahead of the system's text: the
// gallery folder takes the second entry, originals/ the third, thumbnails/ the fourth, and
// metadata.json's temporary file the fifth.
TEST_F(Editing, CreateNamesTheStepThatFails)
{
    // Worked case: with 3 entries, the root, the gallery folder and originals/ fit, and
    // thumbnails/ is the entry that fails.
    const struct {
        int entries;
        std::string error;
    } cases[] = {
        {2, "Failed to create originals folder: No space left on device"},
        {3, "Failed to create thumbnails folder: No space left on device"},
        {4, "Failed to write metadata: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Each case mounts its own file system, so the entry count starts fresh every time.
        const fs::path small = temp.path() / ("small-" + std::to_string(c.entries));
        SmallFileSystem file_system(small, room_for(c.entries));
        // Skipping ends the whole test, including any cases not yet run.
        if (file_system.refusal())
            GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << *file_system.refusal();
        FakeApp on_small(small);
        EXPECT_EQ(error_of(create_gallery(on_small, create_request())), c.error);
    }
}

TEST_F(Editing, UpdateReplacesEditableFieldsAndKeepsTheRest)
{
    // Every field is set and an unknown key is added, so the test can tell which fields are
    // replaced, which are kept and which are dropped.
    auto stored = gallery_object("folder-id", "public-id", "Old");
    stored["description"] = "old description";
    stored["galleryDate"] = "2020-01-01";
    stored["hasPassword"] = true;
    stored["pictureCount"] = json::Value::integer(9);
    stored["defaultPicturePrice"] = json::Value::integer(3);
    stored["syncedToCloud"] = true;
    stored["thumbnailPictureId"] = "public-id_0";
    stored["thumbnailUrl"] = "thumbnails/a.jpg";
    stored["syncedPictures"] = json::Array{"a.jpg", "b.jpg"};
    stored["customKey"] = json::Object{{"deep", json::Array{json::Value::integer(1)}}};
    fs::create_directories(root);
    fs::path dir = write_gallery(root, "folder", stored);

    // Addressed by galleryId; the request carries no password, description, date or price.
    records::UpdateGalleryRequest request{"New", std::nullopt, std::nullopt, false, std::nullopt, true, std::nullopt};
    // Addressed by galleryId, although the folder is named "folder" and the record's id is
    // "folder-id".
    auto updated = wait_for(update_gallery(app, "public-id", request));
    ASSERT_TRUE(updated) << updated.error();

    auto file = records::gallery_from_json(read_file(dir / "metadata.json")).value();
    EXPECT_EQ(file, *updated);
    EXPECT_EQ(file.id, "folder-id");
    EXPECT_EQ(file.gallery_id, "public-id");
    EXPECT_EQ(file.name, "New");
    // Fields the request leaves as nullopt are cleared, not kept: description, date and price all
    // become empty.
    EXPECT_EQ(file.description, std::nullopt);
    EXPECT_EQ(file.gallery_date, std::nullopt);
    EXPECT_FALSE(file.is_public);
    EXPECT_FALSE(file.has_password);
    // Fields outside the request keep their stored values: creation time, count, sync state,
    // thumbnail and synced pictures.
    EXPECT_EQ(file.created_at, "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(file.picture_count, 9);
    EXPECT_EQ(file.default_picture_price, std::nullopt);
    EXPECT_TRUE(file.synced_to_cloud);
    EXPECT_EQ(file.thumbnail_picture_id, "public-id_0");
    EXPECT_EQ(file.thumbnail_url, "thumbnails/a.jpg");
    EXPECT_TRUE(file.should_sync);
    EXPECT_EQ(file.synced_pictures, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // Keys the record type does not know are not carried over when the file is rewritten.
    EXPECT_EQ(read_metadata(dir).find("customKey"), nullptr);

    // An empty password sets has_password, as on creation. This time the gallery is addressed by
    // its folder id.
    request.password = "";
    request.default_picture_price = 7;
    updated = wait_for(update_gallery(app, "folder-id", request));
    EXPECT_TRUE(updated.value().has_password);
    EXPECT_EQ(updated->default_picture_price, 7.0);

    // Matching is case-sensitive, and the error echoes the id as it was given.
    EXPECT_EQ(wait_for(update_gallery(app, "Public-id", request)).error(), "Gallery not found: Public-id");
}

TEST_F(Editing, DeleteRemovesEverythingOrNothing)
{
    fs::create_directories(root);
    fs::path keep = write_gallery(root, "keep");
    fs::path doomed = write_gallery(root, "folder", gallery_object("folder-id", "doomed"));
    write_file(doomed / "originals" / "a.jpg", "x");
    write_file(doomed / "thumbnails" / "a.jpg", "x");
    write_file(doomed / "other.txt", "x");

    // A failed lookup leaves every file in place.
    EXPECT_EQ(wait_for(delete_gallery(app, "nobody")).error(), "Gallery not found: nobody");
    EXPECT_TRUE(fs::exists(doomed / "originals" / "a.jpg"));

    // Files that are not part of a gallery (other.txt) go with the folder; the neighbouring
    // gallery stays.
    EXPECT_EQ(wait_for(delete_gallery(app, "doomed")), true);
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_TRUE(fs::exists(keep / "metadata.json"));
    auto listed = get_galleries(app).value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "keep");
}

// A folder inside the gallery that cannot be removed (a mount point) ends the deletion with the
// command's words ahead of the system's; the folder stays.
TEST_F(Editing, DeleteNamesTheFolderItCannotEmpty)
{
    fs::create_directories(root);
    const fs::path dir = write_gallery(root, "g");
    // A tmpfs mounted inside originals/ cannot be removed, which makes the deletion fail with
    // EBUSY.
    SmallFileSystem busy(dir / "originals" / "busy", room_for(8));
    if (busy.refusal())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << *busy.refusal();

    EXPECT_EQ(error_of(wait_for(delete_gallery(app, "g"))), "Failed to delete gallery folder: Device or resource busy");
    // The folder remains after the failed deletion.
    EXPECT_TRUE(fs::is_directory(dir / "originals" / "busy"));
}

// A deletion that fails part-way, as one that is killed, leaves the gallery listed with its record,
// and a second one finishes it. The obstacle (a mount point) stands after the record in the
// folder's listing, where a deletion in listing order would already have removed the record.
TEST_F(Editing, DeleteThatFailsPartWayLeavesTheGalleryForASecondDelete)
{
    fs::create_directories(root);
    const fs::path dir = write_gallery(root, "g");
    write_file(dir / "originals" / "a.jpg", "o");
    write_file(dir / "thumbnails" / "a.jpg", "t");
    std::optional<std::string> obstacle;
    // Listing order depends on the file system, so folders are added one at a time, up to 64,
    // until one is listed after metadata.json. That folder becomes the obstacle.
    for (int i = 0; i < 64 && !obstacle; ++i) {
        fs::create_directory(dir / ("extra-" + std::to_string(i)));
        const auto names = listed_names(dir);
        const auto record = std::find(names.begin(), names.end(), "metadata.json");
        const auto after =
            std::find_if(record, names.end(), [](const std::string& n) { return n.starts_with("extra-"); });
        if (after != names.end())
            obstacle = *after;
    }
    ASSERT_TRUE(obstacle) << "no folder is listed after the record";
    // Held in an optional so the mount can be dropped part-way through the test.
    std::optional<SmallFileSystem> busy(std::in_place, dir / *obstacle, room_for(8));
    if (busy->refusal())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << *busy->refusal();

    EXPECT_EQ(error_of(wait_for(delete_gallery(app, "g"))), "Failed to delete gallery folder: Device or resource busy");
    // The record must still be there even though it is listed before the obstacle: the deletion
    // may not remove it before the folders that can fail.
    auto listed = get_galleries(app);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].id, "g");

    // Destroying the SmallFileSystem here is what the second deletion relies on to succeed.
    busy.reset();
    EXPECT_EQ(wait_for(delete_gallery(app, "g")), true);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(get_galleries(app).value().size(), 0u);
}

}  // namespace
}  // namespace vellomar::commands::gallery

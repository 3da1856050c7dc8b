#include "commands/gallery/root_folder.h"

#include "support/gallery_fixture.h"

#include <set>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

TEST(GetRootFolder, ReadsOnlyTheRootFolderMember)
{
    const std::string not_configured = "Local root folder not configured. Please set it in Settings.";
    struct Case {
        const char* what;
        std::optional<json::Value> settings;
        std::expected<std::string, std::string> answer;
    };
    const Case cases[] = {
        {"no settings value", std::nullopt, std::unexpected("Settings not found")},
        {"settings null", json::Value(nullptr), std::unexpected("Settings not found")},
        {"settings a text", json::Value("x"), std::unexpected("Settings not found")},
        {"root folder a number", json::Object{{"localRootFolder", json::Value::integer(5)}},
         std::unexpected("Settings not found")},
        {"five-element array", json::Array{nullptr, nullptr, nullptr, "/r", nullptr},
         std::unexpected("Settings not found")},
        {"empty object", json::Object{}, std::unexpected(not_configured)},
        {"root folder null", json::Object{{"localRootFolder", nullptr}}, std::unexpected(not_configured)},
        {"other members broken",
         json::Object{{"apiKey", json::Value::integer(5)},
                      {"owner", json::Object{{"name", "x"}}},
                      {"localRootFolder", "/srv/galleries"}},
         "/srv/galleries"},
        {"one-element array", json::Array{"/srv/a"}, "/srv/a"},
        {"empty text kept", json::Object{{"localRootFolder", ""}}, ""},
    };
    for (const Case& c : cases) {
        FakeApp app;
        if (c.settings)
            app.store->set("settings", *c.settings);
        auto root = get_root_folder(app);
        if (c.answer) {
            ASSERT_TRUE(root) << c.what << ": " << root.error();
            EXPECT_EQ(root->native(), *c.answer) << c.what;
        } else {
            ASSERT_FALSE(root) << c.what;
            EXPECT_EQ(root.error(), c.answer.error()) << c.what;
        }
    }
}

TEST(GetRootFolder, StoreFailure)
{
    FakeApp app;
    app.open_error = "disk on fire";
    EXPECT_EQ(get_root_folder(app).error(), "Failed to access store: disk on fire");
}

TEST(FindGalleryDir, MatchesIdThenGalleryIdExactly)
{
    TempDir root;
    fs::path by_id = write_gallery(root.path(), "folderA", gallery_object("AbC123", "other1"));
    fs::path by_gallery_id = write_gallery(root.path(), "folderB", gallery_object("idB", "Gal-B"));
    fs::path hidden = write_gallery(root.path(), ".hidden", gallery_object("Hid", "Hid"));
    // Not galleries: a file and a folder without metadata, both named like the wanted identifier.
    write_file(root.path() / "Loose", "");
    fs::create_directories(root.path() / "Bare" / "originals");

    EXPECT_EQ(find_gallery_dir(root.path(), "AbC123"), by_id);
    EXPECT_EQ(find_gallery_dir(root.path(), "Gal-B"), by_gallery_id);
    EXPECT_EQ(find_gallery_dir(root.path(), "Hid"), hidden);
    for (std::string wanted : {"abc123", "AbC123 ", "folderA", "Loose", "Bare", ""})
        EXPECT_EQ(find_gallery_dir(root.path(), wanted).error(), "Gallery not found: " + wanted);
}

TEST(FindGalleryDir, StopsAtTheFirstMatchInListingOrder)
{
    TempDir root;
    write_gallery(root.path(), "one", gallery_object("Same", "Same"));
    write_gallery(root.path(), "two", gallery_object("Same", "Same"));
    auto order = listed_names(root.path());
    EXPECT_EQ(find_gallery_dir(root.path(), "Same"), root.path() / order[0]);
}

TEST(FindGalleryDir, BrokenMetadataFailsOnlyWhenListedBeforeTheMatch)
{
    struct Case {
        std::string broken;
        std::string error_prefix;
    };
    const Case cases[] = {
        {"{not json", "Failed to parse metadata: "},
        {R"({"id": "x"})", "Failed to parse metadata: missing field `galleryId`"},
        {"{\"id\": \"\xff\"}", "Failed to read metadata: stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        TempDir root;
        fs::create_directories(root.path() / "p");
        fs::create_directories(root.path() / "q");
        auto order = listed_names(root.path());
        // Broken first, wanted second: the lookup reaches the broken file and fails.
        write_file(root.path() / order[0] / "metadata.json", c.broken);
        write_gallery(root.path(), order[1], gallery_object("Want", "Want"));
        auto found = find_gallery_dir(root.path(), "Want");
        ASSERT_FALSE(found) << c.broken;
        EXPECT_TRUE(found.error().starts_with(c.error_prefix)) << found.error();

        // Wanted first, broken second: the lookup stops before it.
        write_file(root.path() / order[1] / "metadata.json", c.broken);
        write_gallery(root.path(), order[0], gallery_object("Want", "Want"));
        EXPECT_EQ(find_gallery_dir(root.path(), "Want"), root.path() / order[0]) << c.broken;
    }
}

TEST(WalkGalleries, TheLookupSearchesWhatTheListingPassesOver)
{
    TempDir root;
    write_gallery(root.path(), "plain", gallery_object("plain", "plain"));
    write_gallery(root.path(), ".hidden", gallery_object("hidden", "hidden"));
    write_gallery(root.path(), "\xff\xfe", gallery_object("latin1", "latin1"));
    // Never galleries: a link to one, a folder without metadata.
    fs::create_directory_symlink(root.path() / "plain", root.path() / "link");
    fs::create_directories(root.path() / "bare");
    const Folder folder = Folder::open(root.path()).value();

    // Each gallery as folder name and record id.
    using Seen = std::set<std::pair<std::string, std::string>>;
    struct Case {
        Walk walk;
        Seen seen;
    };
    const Case cases[] = {
        {Walk::Every, {{"plain", "plain"}, {".hidden", "hidden"}, {"\xff\xfe", "latin1"}}},
        {Walk::Listed, {{"plain", "plain"}}},
    };
    for (const Case& c : cases) {
        Seen seen;
        auto walked = walk_galleries(folder, c.walk, [&](Folder& dir, records::Gallery& gallery) {
            seen.emplace(dir.name(), gallery.id);
            return false;
        });
        ASSERT_TRUE(walked) << walked.error();
        EXPECT_EQ(seen, c.seen);

        int visits = 0;
        EXPECT_TRUE(walk_galleries(folder, c.walk, [&](Folder&, records::Gallery&) { return ++visits == 1; }));
        EXPECT_EQ(visits, 1);
    }

    // The lookup answers the record it matched with the folder.
    auto found = find_gallery(folder, "latin1");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->folder.path(), (root.path() / "\xff\xfe").native());
    EXPECT_EQ(found->record.gallery_id, "latin1");
}

TEST(FindGalleryDir, RootThatCannotBeListed)
{
    TempDir root;
    EXPECT_EQ(find_gallery_dir(root.path() / "missing", "x").error(),
              "Failed to read galleries folder: No such file or directory");
    write_file(root.path() / "file", "");
    EXPECT_EQ(find_gallery_dir(root.path() / "file", "x").error(), "Failed to read galleries folder: Not a directory");
}

}  // namespace
}  // namespace vellomar::commands::gallery

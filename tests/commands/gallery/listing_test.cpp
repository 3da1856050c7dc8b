#include "commands/gallery/gallery_commands.h"

#include "support/gallery_fixture.h"

#include <regex>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

class Listing : public ::testing::Test {
protected:
    TempDir root;
    FakeApp app{root.path()};
};

std::vector<std::string> ids_of(const std::vector<records::Gallery>& galleries)
{
    std::vector<std::string> ids;
    for (const auto& g : galleries)
        ids.push_back(g.id);
    return ids;
}

TEST_F(Listing, EmptyRootAndNonGalleries)
{
    auto empty = get_galleries(app);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());

    write_gallery(root.path(), "g1");
    write_file(root.path() / "notes.txt", "{broken");
    fs::create_directories(root.path() / "no-metadata");
    // Skipped before their metadata is looked at: a leading dot, and a name that is not UTF-8.
    fs::create_directories(root.path() / ".trash");
    write_file(root.path() / ".trash" / "metadata.json", "{broken");
    write_gallery(root.path(), "\xff\xfe", gallery_object("latin1", "latin1"));
    write_file(root.path() / "\xff\xfe" / "metadata.json", "{broken");

    auto listed = get_galleries(app);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(ids_of(*listed), std::vector<std::string>{"g1"});
}

TEST_F(Listing, FollowsTheFileSystemOrder)
{
    for (std::string id : {"c", "a", "b", "e", "d"})
        write_gallery(root.path(), id);
    EXPECT_EQ(ids_of(get_galleries(app).value()), listed_names(root.path()));
}

TEST_F(Listing, BrokenMetadataInAnOrdinaryFolderFailsTheWholeListing)
{
    write_gallery(root.path(), "good");
    fs::create_directories(root.path() / "bad");
    write_file(root.path() / "bad" / "metadata.json", "{\"id\": 1}");
    auto listed = get_galleries(app);
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().starts_with(
        "Failed to parse metadata: invalid type: integer `1`, expected a string at line 1 column "))
        << listed.error();
}

TEST_F(Listing, PictureCountFromOriginals)
{
    auto stored_seven = gallery_object("missing", "missing");
    stored_seven["pictureCount"] = json::Value::integer(7);
    fs::remove_all(write_gallery(root.path(), "missing", stored_seven) / "originals");

    auto as_file = gallery_object("file", "file");
    as_file["pictureCount"] = json::Value::integer(7);
    fs::path file_dir = write_gallery(root.path(), "file", as_file);
    fs::remove_all(file_dir / "originals");
    write_file(file_dir / "originals", "");

    fs::path mixed = write_gallery(root.path(), "mixed");
    fs::create_directories(mixed / "originals" / "sub");
    write_file(mixed / "originals" / "a.jpg", "");
    write_file(mixed / "originals" / "b.jpg", "");

    std::map<std::string, std::int32_t> counts;
    auto listed = get_galleries(app).value();
    for (const auto& g : listed)
        counts[g.id] = g.picture_count;
    EXPECT_EQ(counts, (std::map<std::string, std::int32_t>{{"missing", 7}, {"file", 0}, {"mixed", 3}}));
    // Only answered, never stored.
    EXPECT_EQ(read_metadata(mixed).find("pictureCount")->as_i64(), 0);
}

TEST_F(Listing, StoreAndRootErrorsPassThrough)
{
    FakeApp unconfigured;
    unconfigured.store->set("settings", json::Object{});
    EXPECT_EQ(get_galleries(unconfigured).error(), "Local root folder not configured. Please set it in Settings.");
    FakeApp missing(root.path() / "nowhere");
    EXPECT_EQ(get_galleries(missing).error(), "Failed to read galleries folder: No such file or directory");
}

TEST_F(Listing, GetGalleryNumbersEveryEntryAndAnswersOnlyFiles)
{
    auto record = gallery_object("folder-id", "public-id");
    record["defaultPicturePrice"] = json::Value::integer(4);
    record["syncedPictures"] = json::Array{"b.jpg", "gone.jpg", "C.JPG"};
    fs::path dir = write_gallery(root.path(), "g", record);
    fs::create_directories(dir / "originals" / "sub");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "notes.txt", "quote\"back\\slash.png", "\xff.jpg"})
        write_file(dir / "originals" / name, "x");

    auto answer = get_gallery(app, "folder-id");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->gallery.id, "folder-id");

    // Expected pictures from the listing order: positions count every entry, the sub-folder and
    // the name that is not UTF-8 included, and ids come from the stored galleryId.
    std::vector<records::Picture> expected;
    auto order = listed_names(dir / "originals");
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (order[n] == "sub" || order[n] == "\xff.jpg")
            continue;
        char ref[24];
        std::snprintf(ref, sizeof ref, "%04zu", n + 1);
        expected.push_back({"public-id_" + std::to_string(n), ref, order[n], "thumbnails/" + order[n], 4.0, "",
                            order[n] == "b.jpg"});
    }
    ASSERT_EQ(answer->pictures.size(), expected.size());
    const std::regex time_form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(std::regex_match(answer->pictures[i].upload_date, time_form));
        expected[i].upload_date = answer->pictures[i].upload_date;
        EXPECT_EQ(answer->pictures[i], expected[i]);
    }
    EXPECT_EQ(answer->gallery.picture_count, 5);
}

TEST_F(Listing, GetGalleryTenThousandthReferenceNumber)
{
    fs::path dir = write_gallery(root.path(), "big");
    for (int i = 0; i < 10'000; ++i)
        write_file(dir / "originals" / ("p" + std::to_string(i) + ".jpg"), "");
    auto answer = get_gallery(app, "big").value();
    ASSERT_EQ(answer.pictures.size(), 10'000u);
    EXPECT_EQ(answer.pictures.front().reference_number, "0001");
    EXPECT_EQ(answer.pictures[9'998].reference_number, "9999");
    EXPECT_EQ(answer.pictures.back().reference_number, "10000");
    EXPECT_EQ(answer.pictures.back().id, "big_9999");
    EXPECT_EQ(answer.gallery.picture_count, 10'000);
}

TEST_F(Listing, GetGalleryWithoutUsableOriginals)
{
    auto record = gallery_object("none", "none");
    record["pictureCount"] = json::Value::integer(3);
    fs::remove_all(write_gallery(root.path(), "none", record) / "originals");
    auto none = get_gallery(app, "none");
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->pictures.empty());
    EXPECT_EQ(none->gallery.picture_count, 0);
    EXPECT_EQ(none->gallery.default_picture_price, std::nullopt);

    fs::path file_dir = write_gallery(root.path(), "file");
    fs::remove_all(file_dir / "originals");
    write_file(file_dir / "originals", "");
    EXPECT_EQ(get_gallery(app, "file").error(), "Failed to read originals folder: Not a directory");

    EXPECT_EQ(get_gallery(app, "NONE").error(), "Gallery not found: NONE");
}

}  // namespace
}  // namespace vellomar::commands::gallery

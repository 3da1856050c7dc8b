// The gallery commands end to end through the command harness: the real settings store file,
// the command table's argument reading and answer writing, and temporary root folders.

#include "support/invoke_fixture.h"

namespace vellomar::commands::testing {
namespace {

TEST_F(GalleryInvoke, RootFolderSettings)
{
    run({{"get_galleries", "", Answer{"[]"}}});
    set_settings("{\"localRootFolder\": null, \"owner\": {\"name\": \"no other keys\"}}");
    run({{"get_galleries", "", Error{"Local root folder not configured. Please set it in Settings."}},
         {"get_gallery", id_arg("x"), Error{"Local root folder not configured. Please set it in Settings."}}});
    set_settings("null");
    run({{"create_gallery", R"({"request":{"name":"n","isPublic":true,"shouldSync":false}})",
          Error{"Settings not found"}}});
    set_settings(json::to_compact(json::Value(json::Object{
        {"localRootFolder", json::Value((root / "missing").native())}})));
    run({{"get_galleries", "", Error{"Failed to read galleries folder: No such file or directory"}},
         {"mark_gallery_synced", id_arg("x"), Error{"Failed to read galleries folder: No such file or directory"}}});
}

TEST_F(GalleryInvoke, LookupAndListing)
{
    auto alpha = gallery_object("Alpha", "alpha-public", "Alpha");
    alpha["pictureCount"] = json::Value::integer(42);
    fs::remove_all(write_gallery(root, "Alpha", alpha) / "originals");
    write_gallery(root, ".hidden", gallery_object("Hidden", "Hidden"));
    fs::create_directories(root / ".broken");
    write_file(root / ".broken" / "metadata.json", "{ not json");
    write_file(root / "Loose", "{}");

    // The listing passes over dot folders; the lookup reads them like any other, so the broken
    // one goes before the lookups.
    run({
        {"get_galleries", "", Answer{R"([{"id":"Alpha","pictureCount":42}])"}},
        {"get_galleries", R"({"unrelated":[1,2]})", Answer{R"([{"id":"Alpha"}])"}},
    });
    fs::remove_all(root / ".broken");
    run({
        {"get_gallery", id_arg("Alpha"), Answer{R"({"id":"Alpha","pictureCount":0,"pictures":[]})"}},
        {"get_gallery", id_arg("alpha-public"), Answer{R"({"id":"Alpha","galleryId":"alpha-public"})"}},
        {"get_gallery", id_arg("Hidden"), Answer{R"({"id":"Hidden","pictures":[]})"}},
        {"get_gallery", id_arg("ALPHA"), Error{"Gallery not found: ALPHA"}},
        {"get_gallery", id_arg("Loose"), Error{"Gallery not found: Loose"}},
        {"get_gallery", "{}",
         Error{"invalid args `id` for command `get_gallery`: command get_gallery missing required key id"}},
        {"get_gallery", R"({"id":5})", ErrorPrefix{"invalid args `id` for command `get_gallery`: "}},
        {"update_gallery", "{}",
         Error{"invalid args `id` for command `update_gallery`: command update_gallery missing required key id"}},
        {"delete_gallery", id_arg("alpha-PUBLIC"), Error{"Gallery not found: alpha-PUBLIC"}},
    });
}

TEST_F(GalleryInvoke, BrokenMetadataBeforeOrAfterTheWantedGallery)
{
    fs::create_directories(root / "p");
    fs::create_directories(root / "q");
    auto order = listed_names(root);
    write_file(root / order[0] / "metadata.json", "{\"id\": \"x\"");
    write_gallery(root, order[1], gallery_object("Want", "Want"));
    run({
        {"get_gallery", id_arg("Want"), ErrorPrefix{"Failed to parse metadata: "}},
        {"get_galleries", "", ErrorPrefix{"Failed to parse metadata: "}},
        {"delete_picture", R"({"galleryId":"Want","fileName":"a.jpg"})", ErrorPrefix{"Failed to parse metadata: "}},
    });
    write_file(root / order[1] / "metadata.json", "{\"id\": \"x\"");
    write_gallery(root, order[0], gallery_object("Want", "Want"));
    run({
        {"get_gallery", id_arg("Want"), Answer{R"({"id":"Want"})"}},
        {"mark_gallery_synced", id_arg("Want"), Answer{"true"}},
        {"get_galleries", "", ErrorPrefix{"Failed to parse metadata: "}},
    });
}

TEST_F(GalleryInvoke, PicturePositionsFollowTheListing)
{
    auto record = gallery_object("folder-id", "pub");
    record["defaultPicturePrice"] = json::Value::integer(4);
    fs::path dir = write_gallery(root, "g", record);
    fs::create_directories(dir / "originals" / "sub");
    write_file(dir / "originals" / "a.jpg", "");
    write_file(dir / "originals" / "b.jpg", "");

    // The expected numbers come from the order the file system lists the three entries in.
    json::Array pictures;
    auto order = listed_names(dir / "originals");
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (order[n] == "sub")
            continue;
        pictures.push_back(json::Object{{"id", json::Value("pub_" + std::to_string(n))},
                                        {"referenceNumber", json::Value("000" + std::to_string(n + 1))},
                                        {"originalFileName", json::Value(order[n])},
                                        {"thumbnailPath", json::Value("thumbnails/" + order[n])},
                                        {"price", json::Value::number(4.0)},
                                        {"syncedToCloud", json::Value(false)}});
    }
    json::Object expected{{"pictureCount", json::Value::integer(2)}, {"pictures", json::Value(pictures)}};
    run({
        {"get_gallery", id_arg("folder-id"), Answer{json::to_compact(json::Value(expected))}},
        {"get_galleries", "", Answer{R"([{"id":"folder-id","pictureCount":3}])"}},
    });
    EXPECT_NE(answer("get_gallery", id_arg("pub")).find(R"("price":4.0,"uploadDate":")"), std::string::npos);
}

TEST_F(GalleryInvoke, CreateUpdateDelete)
{
    fs::remove_all(root);
    auto created = json::parse(answer(
        "create_gallery",
        R"({"request":{"name":"Smith","description":null,"isPublic":false,"password":"","shouldSync":true,"defaultPicturePrice":null}})"));
    ASSERT_TRUE(created);
    std::string id = created->find("id")->as_string();
    EXPECT_EQ(id.size(), 12u);
    EXPECT_EQ(mismatch(*created, *json::parse(R"({"galleryId":")" + id + R"(","name":"Smith","description":null,
        "galleryDate":null,"isPublic":false,"hasPassword":true,"pictureCount":0,"defaultPicturePrice":null,
        "syncedToCloud":false,"thumbnailPictureId":null,"thumbnailUrl":null,"shouldSync":true,"syncedPictures":[]})")),
              "");
    EXPECT_EQ(json::parse(read_file(root / id / "metadata.json")), created) << "the answer is the record as written";

    run({
        {"update_gallery",
         "{\"id\":" + json::quote(id)
             + R"(,"request":{"name":"Jones","isPublic":true,"shouldSync":false,"defaultPicturePrice":12}})",
         Answer{
             R"({"name":"Jones","hasPassword":false,"isPublic":true,"shouldSync":false,"defaultPicturePrice":12.0,"createdAt":)"
             + json::quote(created->find("createdAt")->as_string()) + "}"}},
        {"update_gallery", "{\"id\":" + json::quote(id) + R"(,"request":{"isPublic":true,"shouldSync":false}})",
         ErrorPrefix{"invalid args `request` for command `update_gallery`: missing field `name`"}},
        {"get_galleries", "", Answer{"[{\"id\":" + json::quote(id) + ",\"name\":\"Jones\"}]"}},
        {"delete_gallery", id_arg(id), Answer{"true"}},
        {"get_galleries", "", Answer{"[]"}},
        {"delete_gallery", id_arg(id), Error{"Gallery not found: " + id}},
    });
    EXPECT_FALSE(fs::exists(root / id));
}

TEST_F(GalleryInvoke, PublishedMarksAndCover)
{
    fs::path dir = write_gallery(root, "g");
    for (const char* name : {"x.jpg", "y.jpg"}) {
        write_file(dir / "originals" / name, "o");
        write_file(dir / "thumbnails" / name, "t");
    }
    auto synced_of = [&](const std::string& name) {
        auto value = json::parse(answer("get_gallery", id_arg("g")));
        for (const auto& picture : value->find("pictures")->as_array())
            if (picture.find("originalFileName")->as_string() == name)
                return picture.find("syncedToCloud")->as_bool();
        ADD_FAILURE() << name << " not listed";
        return false;
    };
    run({
        {"set_gallery_thumbnail", R"({"galleryId":"g","pictureId":"g_0","picturePath":"thumbnails/x.jpg"})",
         Answer{"true"}},
        {"mark_gallery_synced", id_arg("g"), Answer{"true"}},
        {"mark_picture_synced", R"({"galleryId":"g","fileName":"x.jpg"})", Answer{"true"}},
        {"mark_picture_synced", R"({"galleryId":"g","fileName":"y.jpg"})", Answer{"true"}},
        {"mark_picture_synced", R"({"galleryId":"g","fileName":"x.jpg"})", Answer{"true"}},
        {"get_gallery", id_arg("g"),
         Answer{
             R"({"syncedToCloud":true,"thumbnailPictureId":"g_0","thumbnailUrl":"thumbnails/x.jpg","syncedPictures":["x.jpg","y.jpg"]})"}},
    });
    EXPECT_TRUE(synced_of("x.jpg"));
    EXPECT_TRUE(synced_of("y.jpg"));

    run({
        {"delete_picture", R"({"galleryId":"g","fileName":"..\\other\\x.jpg"})", ErrorPrefix{"Invalid file name: "}},
        {"delete_picture", R"({"galleryId":"g","fileName":"x.jpg"})", Answer{"true"}},
        {"get_gallery", id_arg("g"),
         Answer{
             R"({"syncedToCloud":true,"thumbnailPictureId":null,"thumbnailUrl":null,"syncedPictures":["y.jpg"],"pictureCount":1})"}},
        {"set_gallery_thumbnail", R"({"galleryId":"g","pictureId":"nobody","picturePath":"no/such.png"})",
         Answer{"true"}},
        {"get_gallery", id_arg("g"),
         Answer{R"({"syncedToCloud":false,"thumbnailPictureId":"nobody","thumbnailUrl":"no/such.png"})"}},
        {"delete_picture", R"({"galleryId":"g","fileName":"ghost.jpg"})", Answer{"true"}},
        {"set_gallery_thumbnail", R"({"galleryId":"g","pictureId":"p"})",
         Error{"invalid args `picturePath` for command `set_gallery_thumbnail`: command set_gallery_thumbnail missing "
               "required key picturePath"}},
    });
    EXPECT_FALSE(fs::exists(dir / "originals" / "x.jpg"));
    EXPECT_FALSE(fs::exists(dir / "thumbnails" / "x.jpg"));
    EXPECT_TRUE(fs::exists(dir / "originals" / "y.jpg"));
}

}  // namespace
}  // namespace vellomar::commands::testing

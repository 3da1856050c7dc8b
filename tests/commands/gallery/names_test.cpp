// Names and paths from the page: a NUL must not cut them short, a cover path must stay inside the
// gallery, and one plain-name rule decides what can be imported, marked and deleted.

#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/upload.h"

#include "support/gallery_fixture.h"
#include "records/gallery.h"

#include <functional>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

// Runs on the gallery fixture with a sources folder and one real 40 by 30 picture, ok.png, to
// import.
class Names : public GalleryWithSources {
protected:
    void SetUp() override
    {
        GalleryWithSources::SetUp();
        write_picture(sources / "ok.png", {40, 30}, 50);
    }

    // Raw text, so that a refused command can be shown to leave the record byte for byte
    // unchanged.
    std::string metadata() const { return read_file(dir / "metadata.json"); }
};

TEST_F(Names, ANulInAnyPathOrNameIsRefused)
{
    // 7 bytes: the NUL is followed by a path that leaves the gallery folder, so a check cut short
    // at the NUL would see only "g".
    const std::string id("g\0/../x", 7);
    // 25 bytes: cut at the NUL, this would be the plain name "ok.png".
    const std::string file("ok.png\0/../../renamed.png", 25);
    const std::string source = (sources / file).native();
    // Error texts show the NUL escaped as \0 and quote the whole value, tail included.
    const std::string bad_id = R"(Invalid gallery id: "g\0/../x" holds a NUL)";
    const std::string bad_name =
        R"(Invalid file name: "ok.png\0/../../renamed.png" is not a plain file name (empty, ".", "..", or holding "/", "\" or a NUL))";
    const records::UpdateGalleryRequest update{"n",          std::nullopt, std::nullopt, true,
                                               std::nullopt, false,        std::nullopt};
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string error;
    };
    // Every command that takes a gallery id, file path, file name, picture id or cover path, each
    // given a NUL in just one of its arguments.
    const Case cases[] = {
        {"get_gallery id", [&] { return error_of(get_gallery(app, id)); }, bad_id},
        {"update_gallery id", [&] { return error_of(wait_for(update_gallery(app, id, update))); }, bad_id},
        {"delete_gallery id", [&] { return error_of(wait_for(delete_gallery(app, id))); }, bad_id},
        {"mark_gallery_synced id", [&] { return error_of(wait_for(mark_gallery_synced(app, id))); }, bad_id},
        {"upload_pictures galleryId", [&] { return error_of(wait_for(upload_pictures(app, id, {}))); }, bad_id},
        {"delete_picture galleryId", [&] { return error_of(wait_for(delete_picture(app, id, "ok.png"))); }, bad_id},
        {"set_gallery_thumbnail galleryId",
         [&] { return error_of(wait_for(set_gallery_thumbnail(app, id, "p", "thumbnails/ok.png"))); }, bad_id},
        {"mark_picture_synced galleryId", [&] { return error_of(wait_for(mark_picture_synced(app, id, "ok.png"))); },
         bad_id},
        {"upload_pictures file path", [&] { return error_of(wait_for(upload_pictures(app, "g", {source}))); },
         "Invalid file path: \"" + (sources / "ok.png").native() + R"(\0/../../renamed.png" holds a NUL (file 1 of 1: )"
             + (sources / "ok.png").native() + R"(\0/../../renamed.png))"},
        {"delete_picture file name", [&] { return error_of(wait_for(delete_picture(app, "g", file))); }, bad_name},
        {"mark_picture_synced file name", [&] { return error_of(wait_for(mark_picture_synced(app, "g", file))); },
         bad_name},
        {"set_gallery_thumbnail pictureId",
         [&] { return error_of(wait_for(set_gallery_thumbnail(app, "g", id, "thumbnails/ok.png"))); },
         R"(Invalid picture id: "g\0/../x" holds a NUL)"},
        {"set_gallery_thumbnail picturePath",
         [&] { return error_of(wait_for(set_gallery_thumbnail(app, "g", "g_0", "thumbnails/" + file))); },
         R"(Invalid picture path: "thumbnails/ok.png\0/../../renamed.png" holds a NUL)"},
    };
    // Cut at the NUL, the import's path would name sources/ok.png and overwrite this original; its
    // unchanged content shows the path was refused whole.
    write_file(dir / "originals" / "ok.png", "kept");
    const std::string before = metadata();
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.error) << c.what;
        // Checked after each case, so a refusal that still wrote the record points at its own
        // command.
        EXPECT_EQ(metadata(), before) << c.what;
    }
    EXPECT_EQ(listed_names(dir / "originals"), std::vector<std::string>{"ok.png"});
    EXPECT_EQ(read_file(dir / "originals" / "ok.png"), "kept");
    EXPECT_TRUE(listed_names(dir / "thumbnails").empty());

    // The root folder of the settings too: cut at the NUL it would name the root folder itself.
    FakeApp cut(root.native() + std::string("\0/elsewhere", 11));
    // get_galleries checks the settings' root folder for a NUL the same way.
    EXPECT_EQ(error_of(get_galleries(cut)), "Invalid root folder: \"" + root.native() + R"(\0/elsewhere" holds a NUL)");
}

TEST_F(Names, ACoverPathMustStayInsideTheGallery)
{
    // Each of these is absolute or climbs out of the gallery folder, with "/" or "\" as the
    // separator.
    const char* refused[] = {
        "../../../../../etc/passwd",
        "/etc/passwd",
        "thumbnails/../../x.jpg",
        "thumbnails/..",
        "..",
        // The page reads a backslash as a separator too.
        "..\\..\\x.jpg",
        "thumbnails\\..\\..\\x.jpg",
        "\\x.jpg",
    };
    const std::string before = metadata();
    for (std::string path : refused) {
        // Refused with one message, and the record left as it was.
        EXPECT_EQ(error_of(wait_for(set_gallery_thumbnail(app, "g", "g_0", path))),
                  "Invalid picture path: \"" + path + "\" is absolute or leads out of the gallery folder");
        EXPECT_EQ(metadata(), before) << path;
    }
    // Paths that stay inside the gallery are accepted even when they name no file: ".." inside a
    // name, a colon, a leading "./", and the empty string.
    for (std::string path : {"thumbnails/a.jpg", "thumbnails/..a.jpg", "thumbnails/a...jpg", "no/such.png",
                             "thumbnails/shot 10:30.jpg", "./thumbnails/a.jpg", ""}) {
        EXPECT_EQ(wait_for(set_gallery_thumbnail(app, "g", "g_0", path)), true) << path;
        // Stored exactly as given: "./thumbnails/a.jpg" is not shortened and "" is not turned into
        // a cleared cover.
        EXPECT_EQ(records::gallery_from_json(metadata()).value().thumbnail_url, path);
    }
}

// One rule for import, marks and deletion: whatever can be imported can be marked and deleted.
TEST_F(Names, OnePlainNameRuleForImportMarksAndDeletion)
{
    // Names that are plain despite a colon, a drive-like prefix, a leading dot, a doubled dot or
    // non-ASCII UTF-8 bytes.
    for (const char* name : {"shot 10:30.png", "C:ok.png", ".hidden.png", "a..b.png", "caf\xc3\xa9.png"}) {
        SCOPED_TRACE(name);
        fs::copy_file(sources / "ok.png", sources / name);
        auto imported = wait_for(upload_pictures(app, "g", {(sources / name).native()}));
        ASSERT_TRUE(imported) << imported.error();
        // Mark, then delete: the synced list is empty again after each round, so the deletion also
        // removes the mark.
        EXPECT_EQ(wait_for(mark_picture_synced(app, "g", name)), true);
        EXPECT_EQ(wait_for(delete_picture(app, "g", name)), true);
        EXPECT_FALSE(fs::exists(dir / "originals" / name));
        EXPECT_FALSE(fs::exists(dir / "thumbnails" / name));
        EXPECT_TRUE(records::gallery_from_json(metadata()).value().synced_pictures.empty());
    }

    // A backslash would turn into a folder step in the page's paths.
    const std::string names[] = {
        "", ".", "..", "a/b.png", "/ok.png", "ok.png/", "back\\slash.png", "..\\other\\ok.png"};
    // A real original under the name these refusals resemble, so a name cut or normalised to
    // "ok.png" would show as a missing file.
    write_file(dir / "originals" / "ok.png", "kept");
    const std::string before = metadata();
    for (const std::string& name : names) {
        // One refusal text, the same for deletion and marking.
        const std::string refusal = "Invalid file name: \"" + name
                                    + R"(" is not a plain file name (empty, ".", "..", or holding "/", "\" or a NUL))";
        EXPECT_EQ(error_of(wait_for(delete_picture(app, "g", name))), refusal) << name;
        EXPECT_EQ(error_of(wait_for(mark_picture_synced(app, "g", name))), refusal) << name;
    }
    EXPECT_EQ(metadata(), before);
    EXPECT_EQ(listed_names(dir / "originals"), std::vector<std::string>{"ok.png"});

    // On this file system a backslash is an ordinary byte of a name, so the source can exist and
    // the refusal comes from the name rule alone.
    fs::copy_file(sources / "ok.png", sources / "back\\slash.png");
    EXPECT_EQ(
        error_of(wait_for(upload_pictures(app, "g",
                                          {(sources / "ok.png").native(), (sources / "back\\slash.png").native()}))),
        R"(Invalid file name: "back\slash.png" is not a plain file name (empty, ".", "..", or holding "/", "\" or a NUL))"
        " (file 2 of 2: "
            + (sources / "back\\slash.png").native() + ")");
    // Files before the refused one stay imported: the import does not roll back.
    EXPECT_EQ(read_file(dir / "originals" / "ok.png"), read_file(sources / "ok.png")) << "files before it are imported";
    EXPECT_EQ(listed_names(dir / "originals").size(), 1u);
}

}  // namespace
}  // namespace vellomar::commands::gallery

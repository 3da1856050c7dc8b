#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/upload.h"

#include "support/gallery_fixture.h"
#include "imaging/thumbnail.h"
#include "records/gallery.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sched.h>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;
using namespace std::chrono_literals;

// Runs `body` on a thread of its own that may run on the first `count` of the processors this
// thread may run on (affinity belongs to a thread); false, without running it, when the thread
// cannot be restricted so.
bool on_processors(std::size_t count, const std::function<void()>& body)
{
    cpu_set_t mine;
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0)
        return false;
    cpu_set_t few;
    CPU_ZERO(&few);
    std::size_t taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &few);
            ++taken;
        }
    if (taken < count)
        return false;
    bool restricted = false;
    std::thread([&] {
        restricted = ::sched_setaffinity(0, sizeof few, &few) == 0;
        if (restricted)
            body();
    }).join();
    return restricted;
}

class Upload : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root);
        fs::create_directories(sources);
        dir = write_gallery(root, "folder", gallery_object("stored-id", "public-id"));
        write_picture(sources / "a.png", {400, 300}, 40);
        write_picture(sources / "b.png", {1600, 400}, 90);
        write_file(sources / "notes.txt", "not a picture");
    }

    // Settings naming the root folder and, when given, a watermark file.
    void use_watermark(const fs::path& watermark)
    {
        json::Object owner;
        owner.emplace("watermarkPath", watermark.native());
        json::Object settings;
        settings.emplace("localRootFolder", root.native());
        settings.emplace("owner", std::move(owner));
        app.store->set("settings", std::move(settings));
    }

    std::string src(const char* name) const { return (sources / name).native(); }
    records::Gallery stored() const { return records::gallery_from_json(read_file(dir / "metadata.json")).value(); }

    TempDir temp;
    fs::path root = temp.path() / "root";
    fs::path sources = temp.path() / "chosen";
    fs::path dir;
    FakeApp app{root};
};

TEST_F(Upload, NumbersFollowTheExistingEntriesAndTheFirstPictureBecomesTheCover)
{
    fs::create_directories(dir / "originals" / "sub");
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        write_file(dir / "originals" / name, "");
    auto before = stored();
    before.picture_count = 7;
    before.synced_pictures = {"1.jpg"};
    write_file(dir / "metadata.json", records::gallery_to_pretty_json(before));

    // Found through its stored id: the answered ids begin with the argument as sent.
    auto pictures = wait_for(upload_pictures(app, "stored-id", {src("a.png"), src("b.png")}));
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), 2u);
    const records::Picture expected[] = {
        {"stored-id_5", "0006", "a.png", "thumbnails/a.png", std::nullopt, "", false},
        {"stored-id_6", "0007", "b.png", "thumbnails/b.png", std::nullopt, "", false},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        records::Picture actual = (*pictures)[i];
        EXPECT_TRUE(actual.upload_date.ends_with("+00:00"));
        actual.upload_date.clear();
        EXPECT_EQ(actual, expected[i]);
    }
    EXPECT_EQ(read_file(dir / "originals" / "a.png"), read_file(sources / "a.png"));
    EXPECT_EQ(imaging::decode_picture(dir / "thumbnails" / "a.png").value().size(), (imaging::Size{800, 600}));
    EXPECT_EQ(imaging::decode_picture(dir / "thumbnails" / "b.png").value().size(), (imaging::Size{800, 200}));

    auto after = stored();
    EXPECT_EQ(after.thumbnail_picture_id, "stored-id_5");
    EXPECT_EQ(after.thumbnail_url, "thumbnails/a.png");
    after.thumbnail_picture_id.reset();
    after.thumbnail_url.reset();
    EXPECT_EQ(after, before) << "only the cover changes";

    // A later import keeps the cover; the replaced a.png was counted in the base number.
    auto again = wait_for(upload_pictures(app, "public-id", {src("b.png"), src("a.png")}));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)[0].id, "public-id_7");
    EXPECT_EQ((*again)[1].id, "public-id_8");
    EXPECT_EQ(stored().thumbnail_url, "thumbnails/a.png");
    EXPECT_EQ(stored().thumbnail_picture_id, "stored-id_5");
}

TEST_F(Upload, ACoverTextWithoutAnIdIsKept)
{
    auto record = stored();
    record.thumbnail_url = "";
    write_file(dir / "metadata.json", records::gallery_to_pretty_json(record));
    ASSERT_TRUE(wait_for(upload_pictures(app, "public-id", {src("a.png")})));
    EXPECT_EQ(stored().thumbnail_url, "");
    EXPECT_EQ(stored().thumbnail_picture_id, std::nullopt);
}

TEST_F(Upload, EmptyListStillFindsTheGalleryAndOpensTheStore)
{
    std::string before = read_file(dir / "metadata.json");
    EXPECT_EQ(wait_for(upload_pictures(app, "public-id", {})).value(), std::vector<records::Picture>{});
    EXPECT_EQ(read_file(dir / "metadata.json"), before);
    EXPECT_EQ(wait_for(upload_pictures(app, "PUBLIC-ID", {})).error(), "Gallery not found: PUBLIC-ID");
    FakeApp broken_store(root);
    broken_store.open_error = "locked";
    EXPECT_EQ(wait_for(upload_pictures(broken_store, "public-id", {src("a.png")})).error(),
              "Failed to access store: locked");
    EXPECT_FALSE(fs::exists(dir / "originals" / "a.png"));
}

// The bytes of every regular file below `folder`, by path.
std::map<fs::path, std::string> files_below(const fs::path& folder)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = read_file(entry.path());
    return files;
}

// The first file that fails ends the import. It leaves nothing of its own in the gallery, the
// files before it are imported all the same (cover included), and the text says which file it was.
TEST_F(Upload, AFailingFileStopsTheImportLeavingNothingOfItsOwn)
{
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string error_prefix;
        std::size_t failing;  // 0-based
        std::set<std::string> originals_after;
        std::optional<std::string> cover;
        std::function<void()> prepare = {};
        std::string cover_id = "public-id_0";
    };
    const std::string broken = src("broken.jpg");
    const std::string older_b = (sources / "older" / "b.png").native();
    const std::string own_broken = (dir / "originals" / "own.jpg").native();
    const Case cases[] = {
        {"a broken picture between good ones",
         {src("a.png"), broken, src("b.png")},
         "Thumbnail generation failed: Failed to open image: ",
         1,
         {"a.png"},
         "thumbnails/a.png"},
        {"second of three missing",
         {src("a.png"), src("missing.png"), src("b.png")},
         "Failed to copy file: No such file or directory",
         1,
         {"a.png"},
         "thumbnails/a.png"},
        {"the first file not a picture", {src("notes.txt"), src("a.png")}, "Thumbnail generation failed: ", 0, {}, {}},
        {"a folder", {(sources / "").native() + "..", src("a.png")}, "Invalid file path: ", 0, {}, {}},
        {"no file name",
         {src("a.png"), sources.native() + "/"},
         "Invalid file path: ",
         1,
         {"a.png"},
         "thumbnails/a.png"},
        {"a folder as source", {sources.native() + "/sub"}, "Failed to copy file: ", 0, {}, {}},
        // Something that is no file stands where the thumbnail goes.
        {"a thumbnail that cannot be put in place",
         {src("a.png"), src("b.png")},
         "Thumbnail generation failed: Failed to save thumbnail: ",
         1,
         {"a.png"},
         "thumbnails/a.png",
         [&] { fs::create_directories(dir / "thumbnails" / "b.png"); }},
        // A broken file under the name of an older picture leaves that picture whole.
        {"a broken file under an older picture's name",
         {src("a.png"), older_b},
         "Thumbnail generation failed: Failed to open image: ",
         1,
         {"a.png", "b.png"},
         "thumbnails/a.png",
         [&] {
             write_picture(dir / "originals" / "b.png", {30, 20}, 7);
             write_picture(dir / "thumbnails" / "b.png", {30, 20}, 8);
         },
         "public-id_1"},
        // The gallery's own file is not the import's copy: it stays.
        {"the gallery's own broken original",
         {own_broken},
         "Thumbnail generation failed: Failed to open image: ",
         0,
         {"own.jpg"},
         {},
         [&] { write_file(dir / "originals" / "own.jpg", "not a picture"); }},
    };
    fs::create_directories(sources / "sub");
    fs::create_directories(sources / "older");
    write_file(broken, "not a picture");
    write_file(older_b, "not a picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        dir = write_gallery(root, "folder", gallery_object("stored-id", "public-id"));
        if (c.prepare)
            c.prepare();
        const auto before = files_below(dir);
        auto result = wait_for(upload_pictures(app, "public-id", c.paths));
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error_prefix)) << result.error();
        const std::string note = " (file " + std::to_string(c.failing + 1) + " of " + std::to_string(c.paths.size())
                                 + ": " + c.paths[c.failing] + ")";
        EXPECT_TRUE(result.error().ends_with(note)) << result.error();
        auto listed = listed_names(dir / "originals");
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), c.originals_after);
        for (const std::string& name : c.originals_after) {
            const fs::path original = dir / "originals" / name;
            if (before.contains(original)) {
                EXPECT_EQ(read_file(original), before.at(original)) << name;
            } else {
                EXPECT_TRUE(imaging::decode_picture(dir / "thumbnails" / name)) << name << " has its thumbnail";
            }
        }
        if (const fs::path older = dir / "thumbnails" / "b.png"; before.contains(older)) {
            EXPECT_EQ(read_file(older), before.at(older));
        }
        for (const fs::path& folder : {dir / "originals", dir / "thumbnails"})
            for (const std::string& name : listed_names(folder))
                EXPECT_FALSE(name.starts_with(".vellomar-")) << "left behind: " << name;
        EXPECT_EQ(stored().thumbnail_url, c.cover);
        EXPECT_EQ(stored().thumbnail_picture_id, c.cover ? std::optional(c.cover_id) : std::nullopt);
    }
}

TEST_F(Upload, MissingOriginalsFolderIsNotCreated)
{
    fs::remove_all(dir / "originals");
    EXPECT_EQ(wait_for(upload_pictures(app, "public-id", {src("a.png")})).error(),
              "Failed to copy file: No such file or directory (file 1 of 1: " + src("a.png") + ")");
    EXPECT_FALSE(fs::exists(dir / "originals"));
}

// A killed import leaves its temporary files in originals and thumbnails; the next import into
// the gallery removes them, and nothing else: not a look-alike name, a folder or a link, nor what
// another command keeps beside metadata.json.
TEST_F(Upload, AnImportRemovesTheTemporaryFilesLeftInItsFolders)
{
    const fs::path originals = dir / "originals", thumbnails = dir / "thumbnails";
    write_file(temp.path() / "outside.jpg", "outside");
    const std::set<std::string> stay_in_originals = {
        ".vellomar-0123456789abcdef.tmpx", ".vellomar-0123456789ABCDEF.tmp", ".vellomar-0123456789abcde.tmp",
        "vellomar-0123456789abcdef.tmp",   ".vellomar-0123456789abcdef.tm",  ".vellomar-0123456789abcdef",
        ".vellomar-2222222222222222.tmp",  // a link
    };
    for (const std::string& name : stay_in_originals)
        if (!name.starts_with(".vellomar-2"))
            write_file(originals / name, "kept");
    fs::create_symlink(temp.path() / "outside.jpg", originals / ".vellomar-2222222222222222.tmp");
    fs::create_directory(thumbnails / ".vellomar-1111111111111111.tmp");
    write_file(thumbnails / ".vellomar-1111111111111111.tmp" / "inner", "kept");
    write_file(dir / ".vellomar-3333333333333333.tmp", "beside the record");
    const std::vector<fs::path> planted = {originals / ".vellomar-0123456789abcdef.tmp",
                                           originals / ".vellomar-abcdefabcdef0000.tmp.png",
                                           thumbnails / ".vellomar-fedcba9876543210.tmp.jpg"};
    for (const fs::path& path : planted)
        write_file(path, std::string(4096, 'x'));

    // Without the lock between processes another process's import may be writing them.
    fs::create_directory(dir / gallery::lock_file_name);
    ASSERT_TRUE(wait_for(upload_pictures(app, "public-id", {})));
    for (const fs::path& path : planted)
        EXPECT_TRUE(fs::exists(path)) << path;
    fs::remove(dir / gallery::lock_file_name);

    auto pictures = wait_for(upload_pictures(app, "public-id", {src("a.png")}));
    ASSERT_TRUE(pictures) << pictures.error();

    auto names = [](const fs::path& folder) {
        auto listed = listed_names(folder);
        return std::set<std::string>(listed.begin(), listed.end());
    };
    std::set<std::string> expected = stay_in_originals;
    expected.insert("a.png");
    EXPECT_EQ(names(originals), expected);
    EXPECT_EQ(names(thumbnails), (std::set<std::string>{"a.png", ".vellomar-1111111111111111.tmp"}));
    EXPECT_EQ(read_file(thumbnails / ".vellomar-1111111111111111.tmp" / "inner"), "kept");
    EXPECT_TRUE(fs::is_symlink(originals / ".vellomar-2222222222222222.tmp"));
    EXPECT_EQ(read_file(temp.path() / "outside.jpg"), "outside");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{".vellomar-3333333333333333.tmp"});
}

TEST_F(Upload, AJobThatEndsAbnormally)
{
    app.job_error = "the pool is shutting down";
    EXPECT_EQ(wait_for(upload_pictures(app, "public-id", {src("a.png")})).error(),
              "Task join error: the pool is shutting down (file 1 of 1: " + src("a.png") + ")");
}

TEST_F(Upload, SamePathTwiceAndTheOriginalItself)
{
    auto twice = wait_for(upload_pictures(app, "public-id", {src("a.png"), src("a.png")}));
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ((*twice)[0].id, "public-id_0");
    EXPECT_EQ((*twice)[1].id, "public-id_1");

    // Importing the gallery's own original must not truncate it on the way.
    std::string original = read_file(dir / "originals" / "a.png");
    auto itself = wait_for(upload_pictures(app, "public-id", {(dir / "originals" / "a.png").native()}));
    ASSERT_TRUE(itself) << itself.error();
    EXPECT_EQ(read_file(dir / "originals" / "a.png"), original);
}

TEST_F(Upload, WatermarkReadOncePerImportWhenItCanBe)
{
    // A white, opaque watermark lands near the bottom-right corner of the dark thumbnail.
    write_picture(sources / "mark.png", {200, 100}, 255, 4);
    auto white_in_corner = [&](const char* name) {
        auto image = imaging::decode_picture(dir / "thumbnails" / name).value();
        for (std::uint32_t y = image.height / 2; y < image.height; ++y)
            for (std::uint32_t x = image.width / 2; x < image.width; ++x)
                if (imaging::read_rgba8(image, x, y) == imaging::Rgba8{255, 255, 255, 255})
                    return true;
        return false;
    };
    use_watermark(sources / "mark.png");
    ASSERT_TRUE(wait_for(upload_pictures(app, "public-id", {src("a.png")})));
    EXPECT_TRUE(white_in_corner("a.png"));

    for (fs::path none : {sources / "missing.png", fs::path(), sources / "notes.txt"}) {
        use_watermark(none);
        ASSERT_TRUE(wait_for(upload_pictures(app, "public-id", {src("a.png")}))) << none;
        EXPECT_FALSE(white_in_corner("a.png")) << none;
    }
}

// Imports and record rewrites of one gallery at the same time: no two pictures share a number and
// every mark survives next to the cover.
TEST_F(Upload, ConcurrentImportsAndRewrites)
{
    constexpr int imports = 4;
    std::vector<std::expected<std::vector<records::Picture>, std::string>> results(imports);
    std::vector<std::thread> workers;
    // Distinct names, so that every import adds entries to originals/.
    for (int t = 0; t < imports; ++t) {
        for (const char* name : {"a.png", "b.png"})
            fs::copy_file(sources / name, sources / (std::to_string(t) + name));
    }
    for (int t = 0; t < imports; ++t)
        workers.emplace_back([&, t] {
            std::string prefix = (sources / std::to_string(t)).native();
            results[t] = wait_for(upload_pictures(app, "public-id", {prefix + "a.png", prefix + "b.png"}));
        });
    for (int t = 0; t < 10; ++t)
        workers.emplace_back([&, t] {
            EXPECT_TRUE(wait_for(mark_picture_synced(app, "public-id", "m" + std::to_string(t))));
        });
    for (auto& w : workers)
        w.join();

    std::set<std::string> ids;
    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error();
        for (const auto& picture : *result)
            ids.insert(picture.id);
    }
    EXPECT_EQ(ids.size(), std::size_t{2 * imports});
    EXPECT_EQ(*ids.begin(), "public-id_0");
    EXPECT_TRUE(ids.contains("public-id_" + std::to_string(2 * imports - 1)));
    auto g = stored();
    EXPECT_EQ(g.synced_pictures.size(), 10u);
    EXPECT_TRUE(g.thumbnail_url && g.thumbnail_url->ends_with("a.png"));
}

// Every file and folder under `folder` with the bytes of each file, temporary files included.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).native();
        entries[name] = entry.is_directory() ? "(folder)" : read_file(entry.path());
    }
    return entries;
}

std::expected<std::vector<records::Picture>, std::string> without_dates(
    std::expected<std::vector<records::Picture>, std::string> result)
{
    if (result)
        for (auto& picture : *result)
            picture.upload_date.clear();
    return result;
}

// Thumbnails made ahead must leave exactly what an import one file at a time leaves, also when a
// file fails and when an earlier file of the import replaces a later one's source.
TEST_F(Upload, AheadAndOneAtATimeLeaveTheSameGallery)
{
    write_picture(sources / "c.jpg", {300, 900}, 150);
    write_picture(sources / "mark.png", {200, 100}, 255, 4);
    std::vector<std::string> hundred;
    for (unsigned i = 0; i < 100; ++i) {
        const fs::path path = sources / ("p" + std::to_string(i) + ".jpg");
        if (i == 40)
            write_file(path, "not a picture");
        else
            write_picture(path, {40u + i % 7u, 30u + i % 5u}, static_cast<std::uint8_t>(2 * i));
        hundred.push_back(path.native());
    }
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        fs::path watermark;
        std::function<void()> prepare;
    };
    const std::string own_original = (dir / "originals" / "a.png").native();
    const std::string own_thumbnail = (dir / "thumbnails" / "b.png").native();
    const Case cases[] = {
        {"three pictures", {src("a.png"), src("b.png"), src("c.jpg")}, sources / "mark.png", {}},
        {"second of three missing", {src("a.png"), src("missing.png"), src("b.png")}, sources / "mark.png", {}},
        {"second of three not a picture", {src("a.png"), src("notes.txt"), src("b.png")}, sources / "mark.png", {}},
        {"missing watermark", {src("a.png"), src("c.jpg")}, sources / "missing.png", {}},
        // The first copy replaces the second file's source: its thumbnail shows the new picture.
        {"a source replaced by an earlier copy",
         {src("b.png"), src("a.png"), own_original},
         sources / "mark.png",
         [&] {
             write_picture(dir / "originals" / "a.png", {300, 300}, 200);
         }},
        {"a source replaced by an earlier thumbnail",
         {src("b.png"), own_thumbnail},
         sources / "mark.png",
         [&] {
             write_picture(dir / "thumbnails" / "b.png", {300, 300}, 200);
         }},
        {"file 40 of 100 fails", hundred, sources / "mark.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_watermark(c.watermark);
        std::map<std::string, std::string> folders[2];
        std::expected<std::vector<records::Picture>, std::string> answers[2];
        for (Pipeline pipeline : {Pipeline::Ahead, Pipeline::OneAtATime}) {
            const int at = pipeline == Pipeline::Ahead ? 0 : 1;
            fs::remove_all(dir);
            dir = write_gallery(root, "folder", gallery_object("stored-id", "public-id"));
            if (c.prepare)
                c.prepare();
            answers[at] = without_dates(wait_for(import_pictures(app, "public-id", c.paths, pipeline)));
            folders[at] = snapshot(dir);
        }
        EXPECT_EQ(answers[0], answers[1]);
        std::vector<std::string> differing;
        for (const auto& [name, bytes] : folders[0])
            if (!folders[1].contains(name) || folders[1].at(name) != bytes)
                differing.push_back(name);
        for (const auto& [name, bytes] : folders[1])
            if (!folders[0].contains(name))
                differing.push_back(name);
        EXPECT_EQ(differing, std::vector<std::string>{});
        if (c.paths.size() == 100) {
            EXPECT_EQ(answers[0].error().rfind("Thumbnail generation failed: Failed to open image: ", 0), 0u);
            EXPECT_EQ(listed_names(dir / "originals").size(), 40u);
            EXPECT_EQ(listed_names(dir / "thumbnails").size(), 40u) << "nothing made ahead is left";
        }
    }
}

// A source written to after its thumbnail was made ahead, before its turn: at its turn the
// thumbnail is made again, from the file as its original is copied. Two thumbnails are made at
// once and the first file's job is held back, so the third file's job starts only once the second
// file's thumbnail is made; the second source changes then, before the first file is committed.
TEST_F(Upload, ASourceChangedAfterItsThumbnailWasMadeAheadGetsItMadeAgain)
{
    write_picture(sources / "c.jpg", {300, 900}, 150);
    std::mutex mutex;
    std::condition_variable third_started;
    bool second_made = false;
    app.before_job = [&](int job) {
        std::unique_lock lock(mutex);
        if (job == 2) {
            second_made = true;
            third_started.notify_all();
        } else if (job == 0) {
            // A hang guard only: the third job starts as soon as the second thumbnail is made.
            third_started.wait_for(lock, 60s, [&] { return second_made; });
            write_picture(sources / "b.png", {300, 300}, 200);
        }
    };

    std::size_t at_once = 0;
    std::expected<std::vector<records::Picture>, std::string> imported = failure("not run");
    const bool restricted = on_processors(2, [&] {
        at_once = thumbnails_at_once();
        if (at_once == 2)
            imported = wait_for(import_pictures(app, "public-id", {src("a.png"), src("b.png"), src("c.jpg")},
                                                Pipeline::Ahead));
    });
    if (!restricted || at_once != 2)
        GTEST_SKIP() << "the import cannot be made to run two thumbnail jobs at once here";

    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(second_made);
    EXPECT_EQ(read_file(dir / "originals" / "b.png"), read_file(sources / "b.png"));
    EXPECT_EQ(imaging::decode_picture(dir / "thumbnails" / "b.png").value().size(), (imaging::Size{800, 800}));
}

// An import makes as many thumbnails at once as the processors it may run on, and never so many
// that their decoded pictures (70 MB each) pass 600 MB.
TEST(ThumbnailsAtOnce, FollowTheProcessorsAllowed)
{
    std::size_t everything = thumbnails_at_once();
    EXPECT_GE(everything, 1u);
    EXPECT_LE(everything, processors_available());
    EXPECT_LT(everything * (70u << 20), 600u << 20);

    for (std::size_t allowed : {std::size_t{1}, std::size_t{2}}) {
        if (everything < allowed)
            continue;
        std::size_t seen = 0, at_once = 0;
        EXPECT_TRUE(on_processors(allowed, [&] {
            seen = processors_available();
            at_once = thumbnails_at_once();
        }));
        EXPECT_EQ(seen, allowed);
        EXPECT_EQ(at_once, allowed);
    }
}

}  // namespace
}  // namespace vellomar::commands::gallery

#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/gallery_lock.h"

#include "support/gallery_fixture.h"
#include "records/gallery.h"

#include <atomic>
#include <iterator>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

struct Contention {
    int overlaps = 0;
    int between_processes = 0;
};

// Six threads take one gallery's lock over and over, each time through the next of the folder's
// spellings: how often one found another inside, and how often the lock was held between
// processes too.
Contention contend(FakeApp& app, std::span<const Folder> spellings, GalleryLock::Scope scope, int rounds)
{
    std::atomic<bool> inside = false;
    std::atomic<int> overlaps = 0, between_processes = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                GalleryLock lock = wait_for(GalleryLock::acquire(app, spellings[(t + i) % spellings.size()], scope));
                if (lock.between_processes())
                    ++between_processes;
                if (inside.exchange(true))
                    ++overlaps;
                std::this_thread::yield();
                inside = false;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return {overlaps.load(), between_processes.load()};
}

// Many rewrites of one gallery at once, through two spellings of the root folder (the real path
// and a link to it): every change must be in the final record.
TEST(Concurrency, NoRewriteOfOneGalleryIsLost)
{
    TempDir temp;
    fs::path root = temp.path() / "root";
    fs::create_directories(root);
    fs::create_directory_symlink(root, temp.path() / "link");
    fs::path dir = write_gallery(root, "folder", gallery_object("gid", "public"));
    write_gallery(root, "neighbour");

    FakeApp direct(root);
    FakeApp linked(temp.path() / "link");
    constexpr int threads = 8;
    constexpr int marks_per_thread = 15;
    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            FakeApp& app = t % 2 ? direct : linked;
            std::string_view id = t % 3 ? "gid" : "public";
            for (int i = 0; i < marks_per_thread; ++i) {
                std::string name = "t" + std::to_string(t) + "_" + std::to_string(i) + ".jpg";
                if (!wait_for(mark_picture_synced(app, id, name)))
                    ++failures;
                if (i % 5 == 0) {
                    records::UpdateGalleryRequest request{
                        "Name " + std::to_string(t), "d", std::nullopt, true, std::nullopt, false, 1.0};
                    if (!wait_for(update_gallery(app, id, request)) || !wait_for(mark_gallery_synced(app, id))
                        || !wait_for(set_gallery_thumbnail(app, id, name, "thumbnails/" + name)))
                        ++failures;
                }
                // Readers meet either the old or the new record, never a torn one.
                if (!get_galleries(app))
                    ++failures;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures, 0);

    auto g = records::gallery_from_json(read_file(dir / "metadata.json")).value();
    std::set<std::string> names(g.synced_pictures.begin(), g.synced_pictures.end());
    EXPECT_EQ(g.synced_pictures.size(), std::size_t{threads * marks_per_thread});
    EXPECT_EQ(names.size(), std::size_t{threads * marks_per_thread});
    EXPECT_TRUE(g.name.starts_with("Name "));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << "no temporary file may be left beside metadata.json";
}

TEST(Concurrency, LocksAreHeldPerGalleryAndScope)
{
    TempDir temp;
    fs::create_directories(temp.path() / "a");
    fs::create_directories(temp.path() / "b");
    Folder a = Folder::open(temp.path() / "a").value();
    Folder b = Folder::open(temp.path() / "b").value();
    FakeApp app;

    {
        // Another gallery and the other scope of the same gallery do not wait for a held lock:
        // if they did, these joins would never return.
        GalleryLock held = wait_for(GalleryLock::acquire(app, a));
        std::thread t1([&] { GalleryLock lock = wait_for(GalleryLock::acquire(app, b)); });
        std::thread t2([&] { GalleryLock lock = wait_for(GalleryLock::acquire(app, a, GalleryLock::Scope::Import)); });
        t1.join();
        t2.join();
    }

    // Two spellings of one folder exclude each other: threads taking the lock under either
    // spelling are never inside at the same time.
    const Folder spellings[] = {Folder::open(temp.path() / "a").value(),
                                Folder::open(temp.path() / "b" / ".." / "a").value(),
                                Folder::open(temp.path() / "." / "a").value()};
    EXPECT_EQ(contend(app, spellings, GalleryLock::Scope::Metadata, 300).overlaps, 0)
        << "another spelling of a held gallery folder must wait";
}

// A link planted in the lock file's place leads nowhere: nothing is created through it, and the
// file it points to is not locked, whichever scope is taken.
TEST(Concurrency, ALinkInPlaceOfTheLockFileLeadsOutOfNothing)
{
    TempDir temp;
    fs::create_directories(temp.path() / "gallery");
    write_file(temp.path() / "victim", "");
    Folder gallery = Folder::open(temp.path() / "gallery").value();
    FakeApp app;
    const fs::path lock_file = temp.path() / "gallery" / lock_file_name;

    for (const char* target : {"created", "victim"}) {
        SCOPED_TRACE(target);
        fs::remove(lock_file);
        fs::create_symlink(temp.path() / target, lock_file);
        GalleryLock metadata = wait_for(GalleryLock::acquire(app, gallery));
        GalleryLock import = wait_for(GalleryLock::acquire(app, gallery, GalleryLock::Scope::Import));
        EXPECT_FALSE(metadata.between_processes());
        EXPECT_FALSE(fs::exists(temp.path() / "created"));
        EXPECT_TRUE(fs::is_symlink(lock_file));

        // Another open file description takes both bytes at once: nobody holds them.
        base::UniqueFd victim(::open((temp.path() / "victim").c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_GE(victim.get(), 0);
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_len = 2;
        EXPECT_EQ(::fcntl(victim.get(), F_OFD_SETLK, &range), 0) << "the linked file was locked";
        EXPECT_EQ(fs::file_size(temp.path() / "victim"), 0u);
    }
}

// With the lock file unusable only this process's lock is left, and it still keeps the threads
// that take one gallery's lock from being inside together.
TEST(Concurrency, WithoutALockFileThreadsStillExcludeEachOther)
{
    TempDir temp;
    fs::create_directories(temp.path() / "gallery" / lock_file_name);
    const Folder spellings[] = {Folder::open(temp.path() / "gallery").value(),
                                Folder::open(temp.path() / "." / "gallery").value()};
    FakeApp app;
    for (GalleryLock::Scope scope : {GalleryLock::Scope::Metadata, GalleryLock::Scope::Import}) {
        Contention seen = contend(app, spellings, scope, 200);
        EXPECT_EQ(seen.overlaps, 0) << "two threads held one gallery's lock together";
        EXPECT_EQ(seen.between_processes, 0);
    }
    EXPECT_TRUE(fs::is_directory(temp.path() / "gallery" / lock_file_name));
}

}  // namespace
}  // namespace vellomar::commands::gallery

/*
 * Tests the JSON store kept in a file and the registry that hands out one store per name. Opening
 * a missing, empty, damaged, pipe or folder path gives an empty store. After a damaged read, the
 * first save moves the old bytes aside under a numbered `.unreadable` name. Saves must write
 * sorted JSON indented by two blanks, wait on an flock of the folder, and keep every thread's and
 * every killed child's writes whole. Exit writes skip stores that are unchanged since their last
 * save. Several tests fork children so that a hang, a memory limit or a kill ends the child and
 * not the test process.
 */
#include "shell/plugins/store/file_store.h"

#include "json/reader.h"
#include "../temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace vellomar::shell::plugins {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Wraps the members in a json::Object inside a json::Value, so expected nested values can be
// written inline, as in object({{"old", true}}).
json::Value object(std::initializer_list<std::pair<const std::string, json::Value>> members)
{
    return json::Value(json::Object(members));
}

// The files beside the store file whose names begin with its own, by name.
std::vector<std::string> beside(const fs::path& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        std::string name = entry.path().filename().string();
        // The store file itself is left out. For .vellomar.dat, only siblings such as
        // .vellomar.dat.unreadable or .vellomar.dat.unreadable.1 are listed.
        if (name.starts_with(path.filename().string()) && name != path.filename().string())
            names.push_back(name);
    }
    // Sorting makes the comparisons against expected vectors independent of the directory's
    // iteration order.
    std::ranges::sort(names);
    return names;
}

// A missing or empty file has nothing worth keeping, so it gives no warning and no file beside it.
// The other cases must survive byte for byte under the .unreadable name.
TEST(FileStore, UnusableFileGivesAnEmptyStoreThatTheNextSaveReplacesKeepingWhatItCouldNotRead)
{
    struct Case {
        const char* name;
        std::optional<std::string_view> content;  // nothing: no file at all
        bool kept;                                // something to lose, so kept aside
    };
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"empty", "", false},
        {"malformed", "{\"settings\": {", true},
        {"array", "[{\"settings\": null}]", true},
        {"string", "\"settings\"", true},
        {"not text", "\xFF\xFE{}", true},
        {"byte-order mark", "\xEF\xBB\xBF{\"settings\": {\"localRootFolder\": \"/srv/photos\"}}", true},
    };
    for (const Case& c : cases) {
        // All cases share one loop, so the trace names the failing case.
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps one case's kept file out of the next case's beside()
        // listing.
        TempDir dir;
        fs::path path = dir / ".vellomar.dat";
        if (c.content)
            write_text(path, *c.content);
        auto store = FileStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_FALSE((*store)->get("settings"));
        (*store)->set("a", true);
        ::testing::internal::CaptureStderr();
        // Stderr is captured around the save only, because the warning about the kept file comes
        // from the save, not from open.
        ASSERT_TRUE((*store)->save());
        std::string said = ::testing::internal::GetCapturedStderr();
        // The rewritten file holds only the new member, with nothing merged in from the unreadable
        // content and no trailing newline.
        EXPECT_EQ(read_text(path), "{\n  \"a\": true\n}");
        if (c.kept) {
            EXPECT_EQ(beside(path), std::vector<std::string>{".vellomar.dat.unreadable"});
            // The kept file holds the exact original bytes, including those that are not valid
            // text.
            EXPECT_EQ(read_text(dir / ".vellomar.dat.unreadable"), *c.content);
            EXPECT_EQ(said, "Warning: Could not read the store file " + path.string() + "; kept it as "
                                + (dir / ".vellomar.dat.unreadable").string() + "\n");
        } else {
            EXPECT_EQ(beside(path), std::vector<std::string>{});
            EXPECT_EQ(said, "");
        }

        // Kept once: the file that replaced it is the store's own.
        (*store)->set("a", false);
        ASSERT_TRUE((*store)->save());
        // Counting rather than naming also catches a second kept copy such as .unreadable.1.
        EXPECT_EQ(beside(path).size(), c.kept ? 1u : 0u);
    }
}

// With .unreadable and .unreadable.1 already taken, the damaged bytes go to the first free suffix,
// .unreadable.2, and the two earlier files keep their contents.
TEST(FileStore, EarlierKeptFilesAreNeverOverwritten)
{
    TempDir dir;
    fs::path path = dir / ".vellomar.dat";
    write_text(dir / ".vellomar.dat.unreadable", "first");
    write_text(dir / ".vellomar.dat.unreadable.1", "second");
    write_text(path, "third {");
    auto store = FileStore::open(path).value();
    store->set("a", true);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store->save());
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(dir / ".vellomar.dat.unreadable"), "first");
    EXPECT_EQ(read_text(dir / ".vellomar.dat.unreadable.1"), "second");
    EXPECT_EQ(read_text(dir / ".vellomar.dat.unreadable.2"), "third {");
}

TEST(FileStore, FileReplacedByAnotherProcessMeanwhileIsNotKeptAsUnreadable)
{
    TempDir dir;
    fs::path path = dir / ".vellomar.dat";
    write_text(path, "damaged");
    auto store = FileStore::open(path).value();
    // Another process kept the damaged file and wrote a good one (by a rename, as we do).
    fs::rename(path, dir / "elsewhere");
    // Between open and save, the damaged file is renamed away and a readable one takes its place.
    // Save must not move this new file aside as unreadable.
    write_text(path, R"({"settings": 1})");
    store->set("a", true);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(beside(path), std::vector<std::string>{});
}

// In a child with a deadline and a memory limit: reading one of these without care hangs for
// ever (a pipe without a writer) or until memory runs out (/dev/zero).
TEST(FileStore, PipeOrDeviceInPlaceOfTheFileGivesAnEmptyStoreAtOnce)
{
    TempDir dir;
    // A named pipe with no writer, and a symlink to a device that never reaches end of file.
    ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.dat");
    for (const char* name : {"pipe.dat", "zero.dat"}) {
        SCOPED_TRACE(name);
        // Each path is opened in its own child, so a hang or a runaway allocation ends the child
        // rather than this test.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(60);
            // The alarm kills the child after 60 seconds. The address-space limit of 1 << 30 bytes
            // (1 GiB) makes endless reading fail instead of exhausting the machine.
            struct rlimit memory = {std::size_t(1) << 30, std::size_t(1) << 30};
            ::setrlimit(RLIMIT_AS, &memory);
            auto store = FileStore::open(dir / name);
            ::_exit(store && !(*store)->get("settings") && !(*store)->changed() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Only an exit with status 0 passes. A death by SIGALRM or an exit with status 1 fails,
        // and the raw status is printed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// A folder at the store path still opens as an empty store. The failure appears only at save, with
// the system's error text.
TEST(FileStore, UnreadablePathGivesAnEmptyStoreAndSaveReportsTheFailure)
{
    TempDir dir;
    fs::create_directory(dir / "store-is-a-folder");
    auto store = FileStore::open(dir / "store-is-a-folder");
    ASSERT_TRUE(store);
    EXPECT_FALSE((*store)->get("settings"));

    (*store)->set("settings", "kept");
    auto saved = (*store)->save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "cannot write " + (dir / "store-is-a-folder").string() + ": Is a directory");
    // A failed save loses nothing in memory, and leaves no temporary file behind.
    EXPECT_EQ((*store)->get("settings"), json::Value("kept"));
    // Exactly one entry remains: the folder used as the store path.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileStore, SaveWritesSortedTwoBlankIndentedJsonAndKeepsOtherMembers)
{
    TempDir dir;
    fs::path path = dir / "nested/folder/.vellomar.dat";
    fs::create_directories(path.parent_path());
    // Keys are unsorted at both levels, including inside an array, so the expected output also
    // checks that sorting reaches nested objects.
    write_text(path, R"({"zeta": [1, "two", {"y": null, "x": 1.5}], "settings": {"old": true}})");

    auto store = FileStore::open(path).value();
    EXPECT_EQ(store->get("settings"), object({{"old", true}}));
    // Keys set in the order serverEndpoint, apiKey, owner must come out as apiKey, owner,
    // serverEndpoint, and an empty object prints as {}.
    store->set("settings", object({{"serverEndpoint", nullptr}, {"apiKey", nullptr}, {"owner", object({})}}));
    ASSERT_TRUE(store->save());

    // zeta is never set, yet it is rewritten in the new layout. Its array keeps element order
    // while the object inside it is sorted.
    EXPECT_EQ(read_text(path),
              "{\n"
              "  \"settings\": {\n"
              "    \"apiKey\": null,\n"
              "    \"owner\": {},\n"
              "    \"serverEndpoint\": null\n"
              "  },\n"
              "  \"zeta\": [\n"
              "    1,\n"
              "    \"two\",\n"
              "    {\n"
              "      \"x\": 1.5,\n"
              "      \"y\": null\n"
              "    }\n"
              "  ]\n"
              "}");
    // Only the store file: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(StoreRegistry, EveryOpeningOfANameGetsTheStoreReadAtTheFirst)
{
    TempDir dir;
    write_text(dir / ".vellomar.dat", R"({"settings": 1})");
    StoreRegistry registry(dir.path());

    // The registry caches stores by name. The second open returns the same pointer and ignores the
    // file rewritten in between, so it still reads 1.
    auto first = registry.open(".vellomar.dat").value();
    write_text(dir / ".vellomar.dat", R"({"settings": 2})");
    auto second = registry.open(".vellomar.dat").value();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->get("settings"), json::Value::integer(1));

    // Both handles point to one store, so a set through one is seen through the other, while a
    // different name gets a different store.
    first->set("settings", "changed");
    EXPECT_EQ(second->get("settings"), json::Value("changed"));
    EXPECT_NE(registry.open("other.dat").value(), first);
}

TEST(StoreRegistry, RefusesNamesThatLeaveTheFolderAndWorksWithoutAFolder)
{
    TempDir dir;
    StoreRegistry registry(dir.path());
    // The samples cover empty, dot, dot-dot, a parent step, a subfolder and an absolute path, and
    // each one is refused with the same message quoting the name.
    for (std::string_view name : {"", ".", "..", "../escape.dat", "sub/x.dat", "/etc/passwd"})
        EXPECT_EQ(registry.open(name).error(), "invalid store file name: " + std::string(name));

    // Without a folder every open fails, yet save_all has nothing to write and reports success.
    StoreRegistry without_folder(std::nullopt);
    EXPECT_EQ(without_folder.open(".vellomar.dat").error(), "no application data folder");
    EXPECT_TRUE(without_folder.save_all());
}

TEST(StoreRegistry, ExitWriteSavesOnlyTheStoresThatChanged)
{
    TempDir dir;
    fs::path folder = dir / "data/com.brannock.vellomar";
    fs::create_directories(folder);
    // Compact on purpose: any rewrite would lay it out indented.
    write_text(folder / "read.dat", R"({"settings":{"localRootFolder":"/srv/photos"}})");
    write_text(folder / "same.dat", R"({"k":"v"})");
    write_text(folder / "saved.dat", "{}");
    write_text(folder / "damaged.dat", "\xEF\xBB\xBF{}");
    StoreRegistry registry(folder);
    EXPECT_TRUE(registry.open("read.dat").value()->get("settings"));
    // A missing file that is only opened must not be created at exit.
    registry.open("missing.dat").value();
    // A damaged file that is only opened must not be moved aside at exit.
    registry.open("damaged.dat").value();
    // Setting a member to the value it already holds is not a change, so same.dat keeps its
    // compact text.
    registry.open("same.dat").value()->set("k", "v");
    registry.open("set.dat").value()->set("k", "v");
    auto saved = registry.open("saved.dat").value();
    saved->set("k", "v");
    // This save clears the changed state, so save_all later leaves the other process's content in
    // saved.dat alone.
    ASSERT_TRUE(saved->save());
    // Another process saves after us; our store has not changed since, so it must not undo that.
    write_text(folder / "saved.dat", R"({"k":"theirs"})");

    ASSERT_TRUE(registry.save_all());
    EXPECT_EQ(read_text(folder / "read.dat"), R"({"settings":{"localRootFolder":"/srv/photos"}})");
    EXPECT_EQ(read_text(folder / "same.dat"), R"({"k":"v"})");
    EXPECT_EQ(read_text(folder / "saved.dat"), R"({"k":"theirs"})");
    EXPECT_EQ(read_text(folder / "damaged.dat"), "\xEF\xBB\xBF{}");
    EXPECT_FALSE(fs::exists(folder / "missing.dat"));
    EXPECT_FALSE(fs::exists(folder / "damaged.dat.unreadable"));
    // set.dat did not exist and was changed, so it is the one file written at exit, in the
    // indented layout.
    EXPECT_EQ(read_text(folder / "set.dat"), "{\n  \"k\": \"v\"\n}");
}

TEST(StoreRegistry, ExitWriteGoesOnPastAFailingStore)
{
    TempDir dir;
    StoreRegistry registry(dir.path());
    fs::create_directory(dir / "a-folder.dat");
    // The store at a folder path fails to save, but save_all still writes b.dat and returns that
    // failure's message.
    registry.open("a-folder.dat").value()->set("k", true);
    registry.open("b.dat").value()->set("k", json::Value::number(1.5));

    auto saved = registry.save_all();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "cannot write " + (dir / "a-folder.dat").string() + ": Is a directory");
    EXPECT_EQ(read_text(dir / "b.dat"), "{\n  \"k\": 1.5\n}");
    // What failed stays to be written: the exit write tries it again.
    EXPECT_TRUE(registry.open("a-folder.dat").value()->changed());
    // A successful save clears changed, so b.dat is not written again.
    EXPECT_FALSE(registry.open("b.dat").value()->changed());
}

// Whether a process waits for an flock (the kernel lists waiters with "->" in /proc/locks).
bool waits_for_a_lock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // Lines with "->" are blocked requests. Padding the pid with spaces stops pid 12 from
        // matching a line for pid 123.
        if (line.find("->") != std::string::npos && line.find(" FLOCK ") != std::string::npos
            && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
            return true;
    }
    return false;
}

// Another process in the middle of its write holds the folder's lock: our save waits for it
// instead of interleaving with it.
TEST(FileStore, SaveWaitsForAWriterInAnotherProcess)
{
    TempDir dir;
    fs::path path = dir / ".vellomar.dat";
    write_text(path, R"({"k":"theirs"})");
    // An exclusive flock on the folder itself stands for another process in the middle of its
    // write.
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(folder);
        auto store = FileStore::open(path).value();
        store->set("k", "ours");
        ::_exit(store->save() ? 0 : 1);
    }
    // Polls every 5 ms for up to 60 seconds until the child shows as waiting. The file must then
    // still hold the other writer's content.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waits_for_a_lock(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(waits_for_a_lock(child));
    EXPECT_EQ(read_text(path), R"({"k":"theirs"})");

    ::close(folder);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_text(path), "{\n  \"k\": \"ours\"\n}");
}

TEST(FileStore, ConcurrentSetsAndSavesLoseNothing)
{
    TempDir dir;
    auto store = FileStore::open(dir / "store.dat").value();
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 50; ++i) {
                store->set("t" + std::to_string(t), json::Value::integer(i));
                // A failing ASSERT inside the lambda only returns from the lambda, ending that
                // thread's loop. The failure is still recorded.
                ASSERT_TRUE(store->save());
                (void)store->get("t0");
            }
        });
    }
    // Clearing the vector joins every jthread before the file is read.
    threads.clear();

    auto written = json::parse(read_text(dir / "store.dat"));
    ASSERT_TRUE(written) << written.error();
    // Each of the eight threads set its own key last to 49, so the final file must hold all eight
    // at 49.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(*written->find("t" + std::to_string(t)), json::Value::integer(49));
}

// Whether a file of the folder is part-written: longer than nothing, shorter than one whole save.
bool write_in_progress(const fs::path& folder, std::uintmax_t whole)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        auto size = entry.file_size(error);
        // With whole at 4 MiB, any file from 1 to 4194303 bytes counts as part-written. The empty
        // first-saved marker never counts.
        if (!error && size > 0 && size < whole)
            return true;
    }
    return false;
}

// A child saves a large value over and over and is killed: in even rounds at the moment a file
// of the folder is seen part-written (where a writer that is not atomic tears the store), in odd
// rounds after a varying delay. Either way the store file must then hold one whole save.
TEST(FileStore, KillDuringSavesNeverLeavesATornFile)
{
    TempDir dir;
    fs::path path = dir / ".vellomar.dat";
    fs::path first_saved = dir / "first-saved";
    // The blob is 4 MiB so that each save lasts long enough to be caught part-way.
    const std::size_t blob_size = 4 * 1024 * 1024;

    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each round's child reopens the file left by the previous kill, so it also starts
            // from whatever that kill left.
            auto store = FileStore::open(path).value();
            for (long i = 0;; ++i) {
                // The mark cycles a to z with i; for example, i = 27 gives 'b'. Blob and mark
                // share it within one save, so a mix of two saves shows as a mismatch.
                char mark = static_cast<char>('a' + i % 26);
                store->set("blob", std::string(blob_size, mark));
                store->set("mark", std::string(1, mark));
                if (!store->save())
                    ::_exit(3);
                // The empty marker tells the parent that one whole save exists, so the final check
                // never meets a missing store file.
                if (i == 0)
                    ::close(::open(first_saved.c_str(), O_CREAT | O_WRONLY, 0600));
            }
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(first_saved) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool caught_writing = false;
        if (round % 2 == 0) {
            // Yield between looks so that on a small machine the child gets the core it needs.
            while (!(caught_writing = write_in_progress(dir.path(), blob_size))
                   && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
        } else {
            // Odd rounds sleep 300 + round * 4100 microseconds, from 4.4 ms at round 1 to 78.2 ms
            // at round 19, so kills land at different points of a save.
            std::this_thread::sleep_for(std::chrono::microseconds(300 + round * 4100));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child only ever stops by itself through _exit(3) after a failed save, so any status
        // other than signaled is a failure.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
        if (round % 2 == 0) {
            ASSERT_TRUE(caught_writing) << "round " << round << ": never saw a save in progress";
        }
        // The marker is removed so that the next round waits for its own child's first save.
        fs::remove(first_saved);

        auto written = json::parse(read_text(path));
        ASSERT_TRUE(written) << "round " << round << ": " << written.error();
        const json::Value* blob = written->find("blob");
        const json::Value* mark = written->find("mark");
        ASSERT_TRUE(blob && mark) << "round " << round;
        // The blob must be 4 MiB of the mark's single character, which shows that the file holds
        // one whole save.
        EXPECT_EQ(blob->as_string(), std::string(blob_size, mark->as_string().at(0))) << "round " << round;
    }
}

}  // namespace
}  // namespace vellomar::shell::plugins

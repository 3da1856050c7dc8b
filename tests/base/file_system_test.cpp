/*
 * Tests the descriptor-relative file helpers against a real temporary folder: opening below a
 * folder without following links, opening only regular files, reading at an offset, committing a
 * temporary file by rename, temporary files that remove themselves unless committed, and byte and
 * exclusive locks. Each test builds its entries with plain POSIX or std::filesystem calls, runs a
 * helper, then checks the folder afterwards through separate opens and listings. Failures are
 * compared as errno values, except for open_regular, whose refusal also names the step that
 * refused and the file's mode.
 */
#include "base/file_system.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::base {
namespace {

using vellomar::testing::TempDir;

// An ASSERT here returns from this helper only, so a failed open or write is recorded as a failure
// while the calling test carries on.
void write_text(const std::filesystem::path& path, std::string_view text)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(write_all(fd.get(), text));
}

// Failures come back as marker text rather than an error, so an EXPECT_EQ on the content shows
// what went wrong: "(missing)" when the open fails, "(unreadable)" when the read does.
std::string read_text(const std::filesystem::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return "(missing)";
    return read_to_end(fd.get()).value_or("(unreadable)");
}

// A folder with one of each kind of entry a walk meets.
class Entries : public ::testing::Test {
protected:
    // dir is built before SetUp runs, so the folder already exists; the O_PATH descriptor opened
    // on it at the end is the base each test passes to the helpers.
    void SetUp() override
    {
        write_text(dir / "file", "bytes");
        std::filesystem::create_directory(dir / "folder");
        std::filesystem::create_symlink(dir / "folder", dir / "link-to-folder");
        std::filesystem::create_symlink(dir / "file", dir / "link-to-file");
        // A FIFO with no writer, on which a plain blocking read-only open would wait.
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
        folder = UniqueFd(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder);
    }

    TempDir dir;
    UniqueFd folder;
};

// Flattens an open result to 0 on success or to its errno, so one table can list both outcomes.
Errno error_of(const Result<UniqueFd, Errno>& opened) { return opened ? 0 : opened.error(); }

TEST_F(Entries, OpeningBelowAFolderFollowsNoLink)
{
    // One row per entry name, giving the errno each of the three openers should return; 0 means
    // the open succeeds.
    struct Case {
        const char* name;
        Errno folder_below;  // open_folder_below
        Errno below;         // open_below, O_RDONLY
        Errno at;            // open_at, O_RDONLY, links followed
    };
    // open_folder_below refuses a file with ENOTDIR and any link with ELOOP; open_below opens a
    // file but still refuses links; only open_at follows a link to its target.
    const Case cases[] = {
        {"folder", 0, 0, 0},
        {"file", ENOTDIR, 0, 0},
        {"link-to-folder", ELOOP, ELOOP, 0},
        {"link-to-file", ELOOP, ELOOP, 0},
        {"missing", ENOENT, ENOENT, ENOENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(open_folder_below(folder.get(), c.name)), c.folder_below) << c.name;
        EXPECT_EQ(error_of(open_below(folder.get(), c.name, O_RDONLY)), c.below) << c.name;
        EXPECT_EQ(error_of(open_at(folder.get(), c.name, O_RDONLY)), c.at) << c.name;
    }
    // What open_folder_below gives is a base for the names below it.
    auto inner = open_folder_below(folder.get(), "folder");
    // The file below is made after the inner folder was opened and is still found through that
    // descriptor.
    ASSERT_TRUE(inner);
    write_text(dir / "folder" / "inside", "in");
    EXPECT_EQ(error_of(open_below(inner->get(), "inside", O_RDONLY)), 0);
    // Close-on-exec, whoever asked.
    EXPECT_EQ(::fcntl(inner->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(Entries, OpenRegularTakesOnlyARegularFileAndWaitsForNothing)
{
    using Step = FileRefusal::Step;
    auto file = open_regular(folder.get(), "file", O_RDONLY);
    ASSERT_TRUE(file);
    // By default the descriptor comes back without O_NONBLOCK; ThenBlocking::No below keeps the
    // flag set.
    EXPECT_EQ(::fcntl(file->fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::fcntl(file->fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // The refusal checks use the same stat: st_size here is the five bytes of "bytes".
    EXPECT_EQ(file->info.st_size, 5);
    EXPECT_EQ(read_whole(*file), "bytes");

    auto kept = open_regular(folder.get(), "file", O_RDONLY, 0, ThenBlocking::No);
    ASSERT_TRUE(kept);
    EXPECT_EQ(::fcntl(kept->fd.get(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);

    // A FIFO without a writer: refused at once rather than waited on.
    auto fifo = open_regular(folder.get(), "fifo", O_RDONLY);
    ASSERT_FALSE(fifo);
    // The refusal comes from the mode check rather than from a failed call, so its errno is 0 and
    // the mode tells the file's kind.
    EXPECT_EQ(fifo.error().step, Step::Status);
    EXPECT_EQ(fifo.error().error, 0);
    EXPECT_TRUE(S_ISFIFO(fifo.error().mode));

    auto folder_itself = open_regular(folder.get(), "folder", O_RDONLY);
    ASSERT_FALSE(folder_itself);
    EXPECT_EQ(folder_itself.error().error, 0);
    EXPECT_TRUE(S_ISDIR(folder_itself.error().mode));

    // AT_FDCWD with an absolute name reaches a character device outside the temporary folder,
    // refused the same way.
    auto device = open_regular(AT_FDCWD, "/dev/null", O_RDONLY);
    ASSERT_FALSE(device);
    EXPECT_TRUE(S_ISCHR(device.error().mode));

    // Links followed unless asked not to.
    EXPECT_TRUE(open_regular(folder.get(), "link-to-file", O_RDONLY));
    auto link = open_regular(folder.get(), "link-to-file", O_RDONLY | O_NOFOLLOW);
    ASSERT_FALSE(link);
    // With O_NOFOLLOW the open itself refuses the link, so the step is Open and the errno is
    // ELOOP.
    EXPECT_EQ(link.error().step, Step::Open);
    EXPECT_EQ(link.error().error, ELOOP);

    // Created for writing, as a thumbnail is.
    auto made = open_regular(AT_FDCWD, (dir / "made").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_TRUE(made);
    ASSERT_TRUE(write_all(made->fd.get(), "new"));
    // Closed before reading back, so the text is checked through a separate open.
    made->fd.reset();
    EXPECT_EQ(read_text(dir / "made"), "new");
}

TEST(ReadFullAt, ReadsFromTheOffsetToTheEndOrTheFailure)
{
    TempDir dir;
    write_text(dir / "file", "0123456789");
    UniqueFd fd(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::string expected;
    };
    // A ten-byte file: from offset 8 only two bytes remain, and at 10 or 20 the read gives zero
    // bytes with error 0, so a short count with no error marks the end.
    const Case cases[] = {{0, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89"}, {10, 4, ""}, {20, 4, ""}};
    for (const Case& c : cases) {
        std::string into(c.size, '\0');
        const ReadAt read = read_full_at(fd.get(), std::as_writable_bytes(std::span(into)), c.offset);
        EXPECT_EQ(read.error, 0) << c.offset;
        EXPECT_EQ(into.substr(0, read.count), c.expected) << c.offset;
    }
    std::byte some[4];
    // A failure also comes back as a ReadAt: count 0 and the errno, here EBADF for -1.
    const ReadAt failed = read_full_at(-1, some, 0);
    EXPECT_EQ(failed.count, 0u);
    EXPECT_EQ(failed.error, EBADF);
}

TEST(CommitTemporary, PutsTheWholeFileInPlaceOrLeavesTheOldOne)
{
    TempDir dir;
    write_text(dir / "target", "old");
    // O_PATH, as the gallery folders are held: the folder's own sync opens it again.
    UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);

    // O_EXCL makes sure the temporary name is new; the commit renames it over "target".
    auto file = open_below(folder.get(), ".temporary", O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(file->get(), "new"));
    EXPECT_TRUE(commit_temporary(*file, folder.get(), ".temporary", "target"));
    // The commit consumes the descriptor: it is empty afterwards whether the commit succeeds, as
    // here, or fails, as below.
    EXPECT_FALSE(*file);
    EXPECT_EQ(read_text(dir / "target"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / ".temporary"));

    // A folder in the name's place: the rename fails, the temporary file stays for its owner to
    // remove, the folder is untouched.
    std::filesystem::create_directory(dir / "taken");
    auto other = open_below(folder.get(), ".other", O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_TRUE(other);
    EXPECT_EQ(commit_temporary(*other, folder.get(), ".other", "taken"), std::unexpected(EISDIR));
    EXPECT_FALSE(*other);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".other"));

    // A descriptor that cannot be flushed: nothing is renamed.
    UniqueFd stale(::dup(folder.get()));
    EXPECT_EQ(commit_temporary(stale, folder.get(), ".other", "target"), std::unexpected(EBADF));
    EXPECT_EQ(read_text(dir / "target"), "new");
}

std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so the comparisons below do not depend on directory order.
    std::ranges::sort(names);
    return names;
}

TEST(TemporaryFile, IsANewFileOfItsOwnThatGoesUnlessCommitted)
{
    TempDir dir;
    write_text(dir / "target", "old");
    UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);

    {
        // Two files with the same prefix and suffix must still get different names.
        auto first = TemporaryFile::create(folder.get(), ".target.", ".tmp", 0600);
        auto second = TemporaryFile::create(folder.get(), ".target.", ".tmp", 0600);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->name(), second->name());
        for (const auto* file : {&*first, &*second}) {
            const std::string& name = file->name();
            // prefix + 16 lowercase hex digits + suffix: ".target." is 8 bytes and ".tmp" is 4, so
            // 28 in all.
            ASSERT_EQ(name.size(), 8u + 16u + 4u) << name;
            EXPECT_TRUE(name.starts_with(".target.") && name.ends_with(".tmp")) << name;
            EXPECT_TRUE(name.substr(8, 16).find_first_not_of("0123456789abcdef") == std::string::npos) << name;
            // Mode 0600 shows as owner read and write only.
            EXPECT_EQ(std::filesystem::status(dir / name).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        ASSERT_TRUE(write_all(second->fd(), "new"));
        EXPECT_TRUE(second->commit("target"));
        // The one committed is in place; the other one goes with its holder.
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{first->name(), "target"}));
    }
    // Leaving the block destroyed first, which removed its uncommitted file.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(read_text(dir / "target"), "new");

    // A commit that fails (a folder in the name's place) leaves nothing behind either.
    std::filesystem::create_directory(dir / "taken");
    {
        auto file = TemporaryFile::create(folder.get(), ".taken.");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->commit("taken"), std::unexpected(EISDIR));
    }
    // The failed commit's file went with its holder, so only the two earlier entries remain.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken", "target"}));

    // A prefix naming folders that do not exist fails at creation with ENOENT.
    EXPECT_EQ(TemporaryFile::create(folder.get(), "no/such/folder/").error(), ENOENT);
}

// Two openings of one file stand for two processes: open-file-description locks tell them apart
// within one process too.
TEST(LockByte, EachByteHasOneHolderAndAWaiterGetsItOnRelease)
{
    TempDir dir;
    const std::filesystem::path path = dir / "lock";
    auto open_lock = [&] { return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)); };
    UniqueFd first = open_lock();
    UniqueFd second = open_lock();
    ASSERT_TRUE(first && second);

    // Byte 0 held by the first opening; the second is refused at once, and EAGAIN and EACCES are
    // both accepted for a busy lock.
    ASSERT_TRUE(lock_byte(first.get(), 0, Wait::No));
    const auto busy = lock_byte(second.get(), 0, Wait::No);
    ASSERT_FALSE(busy);
    EXPECT_TRUE(busy.error() == EAGAIN || busy.error() == EACCES) << busy.error();
    // The other byte is another lock.
    EXPECT_TRUE(lock_byte(second.get(), 1, Wait::No));

    std::atomic<bool> waiting{false};
    Result<void, Errno> waited = std::unexpected(0);
    std::thread waiter([&] {
        // The flag shows only that the thread has started; it may not yet be waiting in lock_byte
        // when first is closed, and the lock is taken either way.
        waiting = true;
        waited = lock_byte(second.get(), 0, Wait::Yes);
    });
    while (!waiting)
        std::this_thread::yield();
    // Released by closing, as a holder that ends does.
    first.reset();
    waiter.join();
    EXPECT_TRUE(waited) << waited.error();

    // A bad descriptor fails with EBADF rather than waiting.
    EXPECT_EQ(lock_byte(-1, 0, Wait::No), std::unexpected(EBADF));
}

TEST(LockExclusive, TakesTheLockOrSaysWhy)
{
    TempDir dir;
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    // A folder opened O_RDONLY can take the exclusive lock; -1 fails with EBADF.
    EXPECT_TRUE(lock_exclusive(folder.get()));
    EXPECT_EQ(lock_exclusive(-1), std::unexpected(EBADF));
}

}  // namespace
}  // namespace vellomar::base

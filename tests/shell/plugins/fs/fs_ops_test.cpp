/*
 * Exercises the fs_ops functions, each of which takes an FsScope and a path and checks the path
 * against the scope before it touches the disk. The fixture builds a temporary tree in which only
 * "in" is allowed and "out" is not, and adds a dangling link from "in" into "out", so every test
 * can look at both sides. The tests cover byte-exact round trips, UTF-8 repair in text reads,
 * system error texts, refusal of paths outside the scope, reads within a folder below which no
 * link may be followed, refusal of non-regular files, and two races in which another thread swaps
 * folders for links while the operations run. Results come back as std::expected, and the error
 * strings are compared word for word.
 */
#include "shell/plugins/fs/fs_ops.h"

#include "../temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace vellomar::shell::plugins {
namespace {

namespace fs = std::filesystem;
using namespace fs_ops;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Views the characters as bytes without copying them, for write_file's byte span. The view is only
// valid while the text it was taken from lives.
std::span<const std::byte> as_bytes(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Copies exactly size bytes out of the buffer Bytes owns, so embedded NUL bytes are kept and the
// content can be compared with ==.
std::string as_text(const Bytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
}

class FsOps : public ::testing::Test {
protected:
    // out/secret.txt is the file no operation may read. dangling_out points at out/new.txt, which
    // does not exist, so writing through it would create a file outside. Only "in" is allowed, and
    // a failed allow_folder stops the test.
    void SetUp() override
    {
        fs::create_directories(m_root / "in");
        fs::create_directories(m_root / "out");
        write_text(m_root / "out/secret.txt", "secret");
        fs::create_symlink("../out/new.txt", m_root / "in/dangling_out");
        ASSERT_TRUE(m_scope.allow_folder(m_root / "in"));
    }

    // Builds the path lexically, without resolving anything, so that links and ".." reach the
    // operations as written.
    fs::path in(std::string_view name) const { return m_root / "in" / name; }

    TempDir m_root;
    FsScope m_scope;
};

TEST_F(FsOps, WriteThenReadGivesTheSameBytes)
{
    // A size of 3 MiB plus 17 bytes is not a round number. The fixed seed 7 gives the same bytes
    // every run, and these include NULs and bytes that are not UTF-8.
    std::string binary(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    std::ranges::generate(binary, [&] { return static_cast<char>(random()); });

    ASSERT_TRUE(write_file(m_scope, in("photo.bin"), as_bytes(binary)));
    auto read = read_file(m_scope, in("photo.bin"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size, binary.size());
    // EXPECT_TRUE over == keeps a failure from printing both 3 MiB strings.
    EXPECT_TRUE(as_text(*read) == binary);

    // Writing again replaces the whole content.
    ASSERT_TRUE(write_file(m_scope, in("photo.bin"), as_bytes("short")));
    EXPECT_EQ(read_text(in("photo.bin")), "short");
}

TEST_F(FsOps, ReadsFilesWhoseSizeIsNotKnownAhead)
{
    // Files under /proc report a size of 0 yet have content, so a read that trusted the reported
    // size would come back empty. /proc/self lies outside the temporary tree and has to be allowed
    // first.
    ASSERT_TRUE(m_scope.allow_folder("/proc/self"));
    auto status = read_file(m_scope, "/proc/self/status");
    ASSERT_TRUE(status) << status.error();
    EXPECT_NE(as_text(*status).find("Pid:"), std::string::npos);

    write_text(in("empty"), "");
    // A truly empty file is a success with size 0, not an error.
    EXPECT_EQ(read_file(m_scope, in("empty")).value().size, 0u);
}

// Valid multi-byte text passes through unchanged. Each invalid part becomes U+FFFD, encoded as EF
// BF BD. A lone FF gives one replacement and a sequence cut at the end gives one. The overlong
// pair gives two, one per byte, and the surrogate gives three. A cut sequence followed by "A"
// gives one replacement and keeps the "A".
TEST_F(FsOps, ReadTextFileReplacesWhatIsNotUtf8)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case, so every read sees only the bytes just
        // written.
        write_text(in("text.txt"), c.bytes);
        EXPECT_EQ(read_text_file(m_scope, in("text.txt")).value(), c.text) << c.bytes;
    }
}

TEST_F(FsOps, ExistsAndMkdir)
{
    write_text(in("file"), "x");
    EXPECT_EQ(exists(m_scope, in("file")), true);
    EXPECT_EQ(exists(m_scope, in("missing")), false);
    // A path below a regular file is answered with false rather than with an error.
    EXPECT_EQ(exists(m_scope, in("file/below")), false);

    EXPECT_TRUE(mkdir(m_scope, in("one")));
    // Without Recursive::Yes, mkdir fails both when the folder exists and when a parent is
    // missing. The error carries the path and the system's text.
    EXPECT_EQ(mkdir(m_scope, in("one")).error(), "cannot create folder " + in("one").string() + ": File exists");
    EXPECT_EQ(mkdir(m_scope, in("a/b/c")).error(),
              "cannot create folder " + in("a/b/c").string() + ": No such file or directory");
    EXPECT_TRUE(mkdir(m_scope, in("a/b/c"), Recursive::Yes));
    // Recursive creation succeeds again on a folder that is already there, but it still fails when
    // one component is a file, as the next check shows.
    EXPECT_TRUE(mkdir(m_scope, in("a/b/c"), Recursive::Yes));
    EXPECT_TRUE(fs::is_directory(in("a/b/c")));
    EXPECT_FALSE(mkdir(m_scope, in("file/sub"), Recursive::Yes));
}

TEST_F(FsOps, ReadDirTellsFilesFoldersAndLinksApart)
{
    write_text(in("a.jpg"), "x");
    fs::create_directory(in("thumbnails"));
    // The relative target "thumbnails" is resolved from the link's own folder.
    fs::create_directory_symlink("thumbnails", in("to_folder"));

    auto entries = read_dir(m_scope, m_root / "in");
    ASSERT_TRUE(entries) << entries.error();
    // Listing order is not fixed, so the entries are sorted by name before they are compared.
    std::ranges::sort(*entries, {}, &DirEntry::name);
    ASSERT_EQ(entries->size(), 4u);
    auto flags = [](const DirEntry& e) { return std::tuple(e.name, e.is_directory, e.is_file, e.is_symlink); };
    EXPECT_EQ(flags((*entries)[0]), std::tuple("a.jpg", false, true, false));
    // Links are reported as links and not by their target: dangling_out has no target, yet
    // to_folder, which leads to a folder, is still not a directory.
    EXPECT_EQ(flags((*entries)[1]), std::tuple("dangling_out", false, false, true));
    EXPECT_EQ(flags((*entries)[2]), std::tuple("thumbnails", true, false, false));
    EXPECT_EQ(flags((*entries)[3]), std::tuple("to_folder", false, false, true));
}

TEST_F(FsOps, IoErrorsGiveTheSystemText)
{
    // Errors take the form "cannot read <path>: <system text>". Reading a folder is one such
    // error, not a listing.
    EXPECT_EQ(read_file(m_scope, in("missing.jpg")).error(),
              "cannot read " + in("missing.jpg").string() + ": No such file or directory");
    EXPECT_EQ(read_file(m_scope, m_root / "in").error(),
              "cannot read " + (m_root / "in").string() + ": Is a directory");
    EXPECT_EQ(read_dir(m_scope, in("missing")).error(),
              "cannot read folder " + in("missing").string() + ": No such file or directory");
    EXPECT_EQ(write_file(m_scope, in("no/folder.png"), as_bytes("x")).error(),
              "cannot write " + in("no/folder.png").string() + ": No such file or directory");
}

TEST_F(FsOps, EveryOperationRefusesAPathOutsideAndTouchesNothing)
{
    using Op = std::function<std::expected<void, std::string>(const fs::path&)>;
    // Reduces each operation's own result type to expected<void, string> so that all six fit in
    // one table.
    auto drop = [](auto result) -> std::expected<void, std::string> {
        if (!result)
            return std::unexpected(result.error());
        return {};
    };
    const std::pair<const char*, Op> ops[] = {
        {"exists", [&](const fs::path& p) { return drop(exists(m_scope, p)); }},
        {"mkdir", [&](const fs::path& p) { return drop(mkdir(m_scope, p / "made", Recursive::Yes)); }},
        {"read_dir", [&](const fs::path& p) { return drop(read_dir(m_scope, p)); }},
        {"read_file", [&](const fs::path& p) { return drop(read_file(m_scope, p)); }},
        {"read_text_file", [&](const fs::path& p) { return drop(read_text_file(m_scope, p)); }},
        {"write_file", [&](const fs::path& p) { return drop(write_file(m_scope, p, as_bytes("x"))); }},
    };
    // The three paths reach out/secret.txt directly, through a ".." that starts inside, and
    // through the dangling link.
    const fs::path outside[] = {m_root / "out/secret.txt", m_root / "in/../out/secret.txt", in("dangling_out")};
    for (const auto& [name, op] : ops) {
        for (const fs::path& path : outside) {
            // mkdir is handed path/"made", and its refusal names that longer path.
            fs::path target = std::string_view(name) == "mkdir" ? path / "made" : path;
            auto result = op(path);
            ASSERT_FALSE(result) << name << " " << path;
            EXPECT_EQ(result.error(), "forbidden path: " + target.string()) << name;
        }
    }
    // After every refusal the outside is unchanged: the secret is still intact, and neither
    // new.txt nor "made" exists.
    EXPECT_EQ(read_text(m_root / "out/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(m_root / "out/new.txt"));
    EXPECT_FALSE(fs::exists(m_root / "out/secret.txt/made"));
}

// Reading within a folder (the galleries' root): a link anywhere below it is refused, even one
// that leads to a file the scope allows, while the folder itself may be a link.
TEST_F(FsOps, WithinAFolderNoLinkBelowItIsFollowed)
{
    // leak.jpg is a link to a file the scope allows and folder.jpg is a link to a folder. "linked"
    // is a folder link inside root, and "chosen" is a link to root itself.
    const fs::path root = in("root");
    fs::create_directories(root / "g/originals");
    write_text(root / "g/originals/own.jpg", "own");
    write_text(in("private.txt"), "private");
    fs::create_symlink(in("private.txt"), root / "g/originals/leak.jpg");
    fs::create_directory_symlink(root / "g", root / "linked");
    fs::create_directory_symlink(root, in("chosen"));
    fs::create_directory(in("root-dir"));
    fs::create_symlink(in("root-dir"), root / "g/originals/folder.jpg");

    struct Case {
        fs::path path;
        fs::path within;
        std::string answer;  // the content read, or the error
    };
    // The cases cover several traces. "root/g/../../private.txt" leaves root lexically and is
    // refused as outside. Root itself is not below root. "rooted" only begins with root's name, so
    // the check goes by whole components.
    const Case cases[] = {
        {root / "g/originals/own.jpg", root, "own"},
        {root / "./g//originals/own.jpg", in("root/"), "own"},
        {in("chosen/g/originals/own.jpg"), in("chosen"), "own"},
        {root / "g/originals/leak.jpg", root, link_below_refused(root, root / "g/originals/leak.jpg")},
        {root / "g/originals/folder.jpg", root, link_below_refused(root, root / "g/originals/folder.jpg")},
        {root / "linked/originals/own.jpg", root, link_below_refused(root, root / "linked/originals/own.jpg")},
        {in("chosen/g/originals/leak.jpg"), in("chosen"),
         link_below_refused(in("chosen"), in("chosen/g/originals/leak.jpg"))},
        {in("private.txt"), root, outside_of_refused(root, in("private.txt"))},
        {root / "g/../../private.txt", root, outside_of_refused(root, root / "g/../../private.txt")},
        {root, root, outside_of_refused(root, root)},
        {in("rooted/g/originals/own.jpg"), root, outside_of_refused(root, in("rooted/g/originals/own.jpg"))},
        {root / "g/originals/none.jpg", root,
         "cannot read " + (root / "g/originals/none.jpg").string() + ": No such file or directory"},
        // The scope is checked first, as without a folder.
        {m_root / "out/secret.txt", m_root / "out", "forbidden path: " + (m_root / "out/secret.txt").string()},
    };
    for (const Case& c : cases) {
        // The answer column holds either the content or the error text, so both outcomes compare
        // the same way.
        auto read = read_file(m_scope, c.path, c.within);
        EXPECT_EQ(read ? as_text(*read) : read.error(), c.answer) << c.path << " within " << c.within;
    }

    // Without a folder the links are followed as far as the scope allows.
    EXPECT_EQ(as_text(read_file(m_scope, root / "g/originals/leak.jpg").value()), "private");
    EXPECT_EQ(as_text(read_file(m_scope, root / "linked/originals/own.jpg").value()), "own");
}

TEST_F(FsOps, PipesAndDevicesAreRefusedWithoutBlocking)
{
    // Opening a FIFO for reading would wait for a writer, so the refusal has to come without a
    // blocking open.
    ASSERT_EQ(::mkfifo(in("pipe").c_str(), 0600), 0);
    // /dev/zero is allowed explicitly, so its refusal comes from the file type and not from the
    // scope. Read to the end, it would never finish.
    ASSERT_TRUE(m_scope.allow_file("/dev/zero"));
    EXPECT_EQ(read_file(m_scope, in("pipe")).error(), "cannot read " + in("pipe").string() + ": not a regular file");
    EXPECT_EQ(read_file(m_scope, "/dev/zero").error(), "cannot read /dev/zero: not a regular file");
    // open_file, which hands over a descriptor, refuses the pipe with the same text as read_file.
    EXPECT_EQ(open_file(m_scope, in("pipe")).error(), "cannot read " + in("pipe").string() + ": not a regular file");
    // Opening a pipe for writing with no reader fails at once instead of waiting for one.
    EXPECT_EQ(write_file(m_scope, in("pipe"), as_bytes("x")).error(),
              "cannot write " + in("pipe").string() + ": No such device or address");
}

// Another program swaps a folder of the scope for a link to a folder outside and back, over and
// over (an atomic exchange of two names), while the operations run on a path through it. Whatever
// moment the swap falls on, between the scope check and the open or during the walk, nothing
// outside is ever read, listed, found, written or created.
TEST_F(FsOps, FolderSwappedForALinkOutsideNeverLeadsOutside)
{
    fs::create_directory(in("sub"));
    write_text(in("sub/hostname"), "inside");
    write_text(m_root / "out/hostname", "outside");
    // only-outside exists in "out" alone, so any listing or exists check that sees it has gone
    // outside.
    write_text(m_root / "out/only-outside", "");
    // With this link in place, exchanging "sub" and "swap" turns "sub" into a link to "out" and
    // back again.
    fs::create_directory_symlink(m_root / "out", in("swap"));

    std::atomic<long> swaps = 0;
    std::jthread swapper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // renameat2 with RENAME_EXCHANGE swaps both names in a single step. Swaps are counted
            // so the test can show the race really ran.
            if (::renameat2(AT_FDCWD, in("sub").c_str(), AT_FDCWD, in("swap").c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });

    // Bounded: until the swap has been both missed and met often enough, or a fixed number of rounds.
    long allowed = 0, refused = 0;
    for (long round = 0; round < 200000 && (allowed < 200 || refused < 200); ++round) {
        auto read = read_file(m_scope, in("sub/hostname"));
        if (read) {
            // A read may succeed or be refused, but content taken from outside ends the test.
            ASSERT_EQ(as_text(*read), "inside") << "round " << round;
            ++allowed;
        } else {
            ++refused;
        }
        auto listed = read_dir(m_scope, in("sub"));
        if (listed) {
            ASSERT_FALSE(std::ranges::any_of(*listed, [](const DirEntry& e) { return e.name == "only-outside"; }));
        }
        auto found = exists(m_scope, in("sub/only-outside"));
        ASSERT_FALSE(found && *found) << "round " << round;
        (void)write_file(m_scope, in("sub/written"), as_bytes("x"));
        (void)mkdir(m_scope, in("sub/made/deeper"), Recursive::Yes);
        ASSERT_FALSE(fs::exists(m_root / "out/written")) << "round " << round;
        ASSERT_FALSE(fs::exists(m_root / "out/made")) << "round " << round;
    }
    swapper.request_stop();
    swapper.join();
    // Both outcomes and at least one swap must have happened, or the race was never exercised.
    EXPECT_GT(allowed, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(swaps.load(), 0);
    // The outside file keeps its content after every write attempt.
    EXPECT_EQ(read_text(m_root / "out/hostname"), "outside");
}

// The folder the reads lie within is a link the user chose, opened as such; another program
// points it at a folder outside and back, over and over, while files below it are read. A read
// whose check saw it point inside but whose open went through it outside is refused: what was
// opened is not the path checked.
TEST_F(FsOps, ALinkedFolderRepointedOutsideNeverLeadsOutside)
{
    fs::create_directories(in("root/g"));
    write_text(in("root/g/a.jpg"), "inside");
    fs::create_directories(m_root / "out/g");
    write_text(m_root / "out/g/a.jpg", "outside");
    fs::create_directory_symlink(in("root"), in("chosen"));
    // Exchanging "chosen" and "elsewhere" makes "chosen" point at root and at "out" in turn.
    fs::create_directory_symlink(m_root / "out", in("elsewhere"));

    std::atomic<long> swaps = 0;
    std::jthread swapper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (::renameat2(AT_FDCWD, in("chosen").c_str(), AT_FDCWD, in("elsewhere").c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });

    // Bounded: until the swap has been both missed and met often enough, or a fixed number of rounds.
    long allowed = 0, refused = 0;
    for (long round = 0; round < 200000 && (allowed < 200 || refused < 200); ++round) {
        // The bridge's read, and the byte channel's, which hands over the descriptor.
        auto read = read_file(m_scope, in("chosen/g/a.jpg"), in("chosen"));
        auto opened = open_file(m_scope, in("chosen/g/a.jpg"), in("chosen"));
        const std::optional<std::string> texts[] = {
            read ? std::optional(as_text(*read)) : std::nullopt,
            opened ? std::optional(read_text("/proc/self/fd/" + std::to_string(opened->get()))) : std::nullopt,
        };
        // Both results count separately toward allowed and refused.
        for (const auto& text : texts) {
            if (text) {
                ASSERT_EQ(*text, "inside") << "round " << round;
                ++allowed;
            } else {
                ++refused;
            }
        }
    }
    swapper.request_stop();
    swapper.join();
    EXPECT_GT(allowed, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(swaps.load(), 0);
}

}  // namespace
}  // namespace vellomar::shell::plugins

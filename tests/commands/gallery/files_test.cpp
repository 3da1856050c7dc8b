#include "commands/gallery/files.h"
#include "commands/gallery/gallery_commands.h"

#include "support/gallery_fixture.h"

#include <csignal>

#include <sys/resource.h>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;

// A write that fails part-way (here: the file-size limit standing in for a full disk) must leave
// the old metadata.json whole and no temporary file behind.
TEST(ReplaceFileAtomically, FailedWriteKeepsTheOldRecord)
{
    TempDir root;
    fs::path dir = write_gallery(root.path(), "gid");
    std::string before = read_file(dir / "metadata.json");
    FakeApp app(root.path());

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = before.size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    records::UpdateGalleryRequest request{std::string(4096, 'n'), std::nullopt, std::nullopt, true,
                                          std::nullopt,           false,        std::nullopt};
    auto updated = wait_for(update_gallery(app, "gid", request));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);

    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), "Failed to write metadata: File too large");
    EXPECT_EQ(read_file(dir / "metadata.json"), before);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    EXPECT_EQ(get_galleries(app).value().size(), 1u);
}

TEST(ReplaceFileAtomically, ReplacesContentAndReportsErrors)
{
    TempDir root;
    fs::path file = root.path() / "metadata.json";
    write_file(file, "old old old");
    Folder folder = Folder::open(root.path()).value();
    ASSERT_TRUE(replace_file_atomically(folder, "metadata.json", "new"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(listed_names(root.path()).size(), 1u);

    // A folder removed while a command holds it, as delete_gallery may do.
    fs::create_directories(root.path() / "gone");
    Folder gone = Folder::open(root.path() / "gone").value();
    fs::remove(root.path() / "gone");
    EXPECT_EQ(error_of(replace_file_atomically(gone, "metadata.json", "x")), "No such file or directory");
}

}  // namespace
}  // namespace vellomar::commands::gallery

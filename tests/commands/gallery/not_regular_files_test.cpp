// FIFOs and device files where the commands expect regular files: refused before anything is
// read, so that no command waits for a writer that never comes or reads an endless device.

#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/upload.h"

#include "support/gallery_fixture.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::commands::gallery {
namespace {

using namespace vellomar::commands::testing;
using namespace std::chrono_literals;

// Runs `command` on a thread of its own and answers whether it ended within a generous deadline.
// A command stuck on one of `fifos` is then given the other ends, so that the fault shows as a
// failed test instead of a test that never ends.
bool ends_in_time(const std::function<void()>& command, const std::vector<fs::path>& fifos)
{
    auto finished = std::async(std::launch::async, command);
    if (finished.wait_for(20s) == std::future_status::ready)
        return true;
    std::vector<int> readers;
    for (const auto& fifo : fifos)
        readers.push_back(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    char sink[4096];
    while (finished.wait_for(10ms) != std::future_status::ready)
        for (std::size_t i = 0; i < fifos.size(); ++i) {
            if (int writer = ::open(fifos[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close(writer);
            while (readers[i] >= 0 && ::read(readers[i], sink, sizeof sink) > 0) {
            }
        }
    for (int fd : readers)
        if (fd >= 0)
            ::close(fd);
    return false;
}

class SpecialFiles : public GalleryWithSources {
protected:
    void SetUp() override
    {
        GalleryWithSources::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        write_picture(sources / "a.png", {40, 30}, 50);
    }

    fs::path fifo(const fs::path& path)
    {
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
        return path;
    }
};

TEST_F(SpecialFiles, SourcesThatAreNotRegularFilesAreRefused)
{
    const fs::path pipe = fifo(sources / "pipe.jpg");
    for (fs::path source : {pipe, fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(source);
        std::expected<std::vector<records::Picture>, std::string> result;
        {
            FileSizeLimit limit(1 << 20);
            EXPECT_TRUE(ends_in_time([&] { result = wait_for(upload_pictures(app, "g", {source.native()})); }, {pipe}));
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Failed to copy file: Not a regular file: " + source.native()
                                      + " (file 1 of 1: " + source.native() + ")");
        EXPECT_TRUE(listed_names(dir / "originals").empty());
    }

    // And a FIFO where the copy should go.
    const fs::path destination = fifo(dir / "originals" / "a.png");
    std::expected<std::vector<records::Picture>, std::string> result;
    EXPECT_TRUE(ends_in_time([&] { result = wait_for(upload_pictures(app, "g", {(sources / "a.png").native()})); },
                             {destination}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to copy file: Not a regular file: " + destination.native()
                                  + " (file 1 of 1: " + (sources / "a.png").native() + ")");
}

TEST_F(SpecialFiles, AFifoAsWatermarkMeansNoWatermark)
{
    const fs::path pipe = fifo(sources / "mark.png");
    json::Object owner{{"watermarkPath", json::Value(pipe.native())}};
    app.store->set("settings", json::Object{{"localRootFolder", json::Value(root.native())}, {"owner", owner}});
    std::expected<std::vector<records::Picture>, std::string> result;
    EXPECT_TRUE(ends_in_time([&] { result = wait_for(upload_pictures(app, "g", {(sources / "a.png").native()})); },
                             {pipe}));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(dir / "originals" / "a.png"), read_file(sources / "a.png"));
}

TEST_F(SpecialFiles, AFifoAsMetadataIsAnUnreadableRecord)
{
    fs::create_directories(root / "f");
    const fs::path pipe = fifo(root / "f" / "metadata.json");
    const std::string error = "Failed to read metadata: Not a regular file: " + pipe.native();
    std::string listed, found;
    EXPECT_TRUE(ends_in_time([&] { listed = error_of(get_galleries(app)); }, {pipe}));
    EXPECT_TRUE(ends_in_time(
        [&] {
            auto gallery = get_gallery(app, "g");
            found = gallery ? "" : gallery.error();
        },
        {pipe}));
    EXPECT_EQ(listed, error);
    // The lookup meets it only when the file system lists it before the wanted gallery.
    if (listed_names(root).front() == "f")
        EXPECT_EQ(found, error);
    else
        EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace vellomar::commands::gallery

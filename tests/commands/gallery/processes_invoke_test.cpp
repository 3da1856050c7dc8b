// Several harness processes on one gallery at once, and an import killed part-way: the locks of
// one process must hold against the others, and no short original may ever be listed.

#include "support/invoke_fixture.h"

#include <set>

namespace vellomar::commands::testing {
namespace {

class GalleryProcesses : public GalleryInvoke {
protected:
    void SetUp() override
    {
        GalleryInvoke::SetUp();
        chosen = temp.path() / "chosen";
        fs::create_directories(chosen);
        dir = write_gallery(root, "g");
    }

    // Every picture get_gallery lists, by file name.
    std::vector<std::string> listed_pictures()
    {
        auto answer_json = json::parse(answer("get_gallery", id_arg("g")));
        std::vector<std::string> names;
        if (!answer_json)
            return names;
        for (const auto& picture : answer_json->find("pictures")->as_array())
            names.push_back(picture.find("originalFileName")->as_string());
        return names;
    }

    fs::path chosen;
    fs::path dir;
};

TEST_F(GalleryProcesses, MarksAndImportsFromManyProcessesAtOnce)
{
    constexpr int marks = 40;
    constexpr int imports = 2;
    constexpr int files_per_import = 6;
    std::vector<std::vector<fs::path>> files(imports);
    for (int t = 0; t < imports; ++t)
        for (int i = 0; i < files_per_import; ++i) {
            fs::path file = chosen / ("p" + std::to_string(t) + "_" + std::to_string(i) + ".png");
            write_picture(file, {1200, 900}, static_cast<std::uint8_t>(20 * i));
            files[t].push_back(file);
        }

    std::vector<Running> running;
    for (int t = 0; t < imports; ++t)
        running.push_back(start("upload_pictures", upload_args("g", files[t])));
    for (int i = 0; i < marks; ++i)
        running.push_back(start("mark_picture_synced",
                                R"({"galleryId":"g","fileName":"m)" + std::to_string(i) + R"(.jpg"})"));

    std::set<std::string> ids;
    for (std::size_t p = 0; p < running.size(); ++p) {
        Result result = finish(running[p]);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        if (p < imports) {
            const json::Value pictures = json::parse(result.out).value();
            for (const auto& picture : pictures.as_array())
                ids.insert(picture.find("id")->as_string());
        }
    }
    std::set<std::string> expected_ids;
    for (int n = 0; n < imports * files_per_import; ++n)
        expected_ids.insert("g_" + std::to_string(n));
    EXPECT_EQ(ids, expected_ids) << "two imports must never hand out one number twice";

    const json::Value stored = read_metadata(dir);
    std::multiset<std::string> synced;
    for (const auto& name : stored.find("syncedPictures")->as_array())
        synced.insert(name.as_string());
    EXPECT_EQ(synced.size(), std::size_t{marks});
    EXPECT_EQ(std::set<std::string>(synced.begin(), synced.end()).size(), std::size_t{marks});
    EXPECT_TRUE(stored.find("thumbnailUrl")->is_string()) << "the cover of the first import survives the marks";
}

// An import killed while it copies: what get_gallery lists must be whole copies of the sources.
TEST_F(GalleryProcesses, AnImportKilledWhileCopyingLeavesOnlyWholeOriginals)
{
    // A large picture given many times: each copy replaces the last, so there is always a copy in
    // flight to be caught.
    const fs::path source = chosen / "big.ppm";
    std::string ppm = "P6\n3000 2000\n255\n";
    ppm.resize(ppm.size() + 3000 * 2000 * 3, '\x60');
    write_file(source, ppm);
    std::vector<fs::path> paths(40, source);
    const std::string whole = read_file(source);

    Running import = start("upload_pictures", upload_args("g", paths));
    // Kill as soon as a copy is under way: an entry of originals that is not a whole copy.
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!caught && std::chrono::steady_clock::now() < deadline && ::waitpid(import.pid, nullptr, WNOHANG) == 0) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir / "originals", ec)) {
            std::error_code size_error;
            if (entry.path().filename() != "big.ppm" || entry.file_size(size_error) != whole.size()) {
                caught = true;
                break;
            }
        }
    }
    ::kill(import.pid, SIGKILL);
    Result killed = finish(import);
    ASSERT_TRUE(caught) << "the import ended before a copy was seen under way: " << killed.err;

    for (const std::string& name : listed_pictures()) {
        EXPECT_EQ(name, "big.ppm") << "no temporary file may be listed";
        EXPECT_TRUE(read_file(dir / "originals" / name) == whole) << name << " is not a whole copy";
    }

    // A later import goes on as if nothing had happened.
    run({{"upload_pictures", upload_args("g", {source}), Answer{R"([{"originalFileName":"big.ppm"}])"}}});
    EXPECT_EQ(listed_pictures(), std::vector<std::string>{"big.ppm"});
    EXPECT_TRUE(read_file(dir / "originals" / "big.ppm") == whole);
}

}  // namespace
}  // namespace vellomar::commands::testing

// The picture import with a stand-in for the shell, so that the benchmark can set the thumbnails
// made ahead against the import one file at a time on the same files:
//     vellomar-import ahead|one-at-a-time ROOT GALLERY_ID WATERMARK PATHS
// ROOT is the local root folder, WATERMARK the watermark file (empty for none), PATHS a file with
// one source path per line. Blocking jobs run on a pool as large as the application's. Prints the
// number of pictures.
#include "commands/gallery/upload.h"
#include "support/fake_app.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace vellomar;

int main(int argc, char** argv)
{
    if (argc != 6 || (std::string_view(argv[1]) != "ahead" && std::string_view(argv[1]) != "one-at-a-time")) {
        std::fprintf(stderr, "usage: vellomar-import ahead|one-at-a-time ROOT GALLERY_ID WATERMARK PATHS\n");
        return 2;
    }
    const auto pipeline = std::string_view(argv[1]) == "ahead" ? commands::gallery::Pipeline::Ahead
                                                               : commands::gallery::Pipeline::OneAtATime;
    std::vector<std::string> paths;
    std::ifstream list(argv[5]);
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            paths.push_back(line);
    constexpr std::size_t blocking_threads = 16;  // the application's blocking pool
    vellomar::testing::FakeApp app(argv[2], blocking_threads);
    if (*argv[4] != '\0')
        app.store->set("settings", json::Object{{"localRootFolder", json::Value(argv[2])},
                                                {"owner", json::Object{{"watermarkPath", json::Value(argv[4])}}}});
    auto pictures = commands::wait_for(commands::gallery::import_pictures(app, argv[3], paths, pipeline));
    if (!pictures) {
        std::fprintf(stderr, "%s\n", pictures.error().c_str());
        return 1;
    }
    std::printf("%zu\n", pictures->size());
    return 0;
}

// Command-line driver for the thumbnail job, for the benchmark and for trying files by hand:
//   vellomar-thumb [--no-shrink-on-load] SOURCE DESTINATION [WATERMARK]
// Exits 0 on success; otherwise prints the job's error text and exits 1.

#include "imaging/thumbnail.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace vellomar::imaging;
    ThumbnailOptions options;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-shrink-on-load")
            options.shrink_on_load = ShrinkOnLoad::Never;
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: vellomar-thumb [--no-shrink-on-load] SOURCE DESTINATION [WATERMARK]\n");
        return 2;
    }
    std::optional<Watermark> watermark;
    if (args.size() == 3) {
        std::ifstream in(args[2], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad() || !in.is_open())
            std::fprintf(stderr, "note: watermark file unreadable, going on without\n");
        else
            watermark = decode_watermark(bytes);
    }
    auto done = generate_thumbnail(args[0], args[1], watermark ? &*watermark : nullptr, options);
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return 1;
    }
    return 0;
}

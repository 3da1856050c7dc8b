// Command-line driver for the thumbnail job, for the benchmark and for trying files by hand:
//   vellomar-thumb [--no-shrink-on-load] [--repeat N] SOURCE DESTINATION [WATERMARK]
// --repeat runs the job N times with one watermark, as an import of N pictures of one size does.
// Exits 0 on success; otherwise prints the job's error text and exits 1.

#include "imaging/thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace vellomar::imaging;
    ThumbnailOptions options;
    int repeat = 1;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-shrink-on-load")
            options.shrink_on_load = ShrinkOnLoad::Never;
        else if (std::string_view(argv[i]) == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr,
                     "usage: vellomar-thumb [--no-shrink-on-load] [--repeat N] SOURCE DESTINATION [WATERMARK]\n");
        return 2;
    }
    std::optional<Watermark> watermark;
    if (args.size() == 3) {
        watermark = load_watermark_file(args[2]);
        if (!watermark)
            std::fprintf(stderr, "note: no usable watermark in %s, going on without\n", args[2]);
    }
    for (int i = 1; i < repeat; ++i)
        if (auto done = generate_thumbnail(args[0], args[1], watermark ? &*watermark : nullptr, options); !done) {
            std::fprintf(stderr, "%s\n", done.error().c_str());
            return 1;
        }
    auto done = generate_thumbnail(args[0], args[1], watermark ? &*watermark : nullptr, options);
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return 1;
    }
    return 0;
}

/*
 * Checks that route_library_messages decides where the libvips warnings for a truncated JPEG are
 * printed. They go to stderr for Printed, to stdout for Debug only when G_MESSAGES_DEBUG names
 * domains, and nowhere for Dropped. In every case the failing thumbnail's error still contains
 * them. The route and the variable are process-wide, so both are restored afterwards.
 */
#include "fixtures.h"

#include "imaging/library_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vellomar::imaging {
namespace {

// libvips' warnings go where the process routes them, and into the failing job's text whatever
// the route. GLib prints debug messages on standard output.
TEST(LibraryMessages, GoWhereTheProcessRoutesThem)
{
    struct Case {
        const char* name;
        LibraryMessages route;
        const char* debug_domains;  // G_MESSAGES_DEBUG, or none
        bool on_stderr;
        bool on_stdout;
    };
    const Case cases[] = {
        {"printed", LibraryMessages::Printed, nullptr, true, false},
        {"debug", LibraryMessages::Debug, nullptr, false, false},
        {"debug, asked for", LibraryMessages::Debug, "GLib VIPS", false, true},
        {"dropped", LibraryMessages::Dropped, "all", false, false},
    };
    testing::TempDir dir;
    const auto path = dir / "cut.jpg";
    testing::write_file(path, testing::make_truncated_jpeg());
    // The value is copied, since setenv may invalidate the pointer getenv returned.
    const char* kept = std::getenv("G_MESSAGES_DEBUG");
    const std::string before = kept ? kept : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.debug_domains)
            ::setenv("G_MESSAGES_DEBUG", c.debug_domains, 1);
        else
            ::unsetenv("G_MESSAGES_DEBUG");
        route_library_messages(c.route);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto made = make_thumbnail(path, nullptr);
        // Flushes buffered output so the debug text reaches the capture before it is read.
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find("error in tile"), std::string::npos) << made.error();
        EXPECT_EQ(err.find("error in tile") != std::string::npos, c.on_stderr) << err;
        EXPECT_EQ(out.find("error in tile") != std::string::npos, c.on_stdout) << out;
    }
    route_library_messages(LibraryMessages::Printed);
    if (kept)
        ::setenv("G_MESSAGES_DEBUG", before.c_str(), 1);
    else
        ::unsetenv("G_MESSAGES_DEBUG");
}

}  // namespace
}  // namespace vellomar::imaging

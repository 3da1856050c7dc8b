// The window's own checks of the page's calls, behind those of the web process: the document on
// top as each call arrives, and the capability for the byte commands, which do not go through the
// core's dispatch.

#include "json/reader.h"
#include "shell/core.h"
#include "shell/page_calls.h"
#include "support/core_call.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vellomar::shell {
namespace {

using testing::core_context;

// A core whose one plug-in answers "plugin:demo|echo" with "echoed"; the capability allows
// that and the byte channel's read, not its write.
std::unique_ptr<Core> demo_core()
{
    static constexpr std::string_view allowed[] = {"demo|echo", "fs|read_file"};
    const std::array plugins{PluginEntry{"demo", [](Core&) -> Result<Plugin> {
                                             Plugin demo;
                                             demo.name = "demo";
                                             demo.commands["echo"] = [](CommandCall& c) {
                                                 c.answer.resolve("\"echoed\"");
                                             };
                                             return demo;
                                         }}};
    auto made = Core::create(core_context(allowed), plugins, {});
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
}

// The top documents that are the program's own page, and some that only look like it.
struct TopCase {
    const char* uri;
    bool page;
};
constexpr TopCase top_cases[] = {
    {"vellomar://localhost/", true},
    {"vellomar://localhost/index.html", true},
    {"vellomar://localhost/galleries/abc?src=server#top", true},
    {nullptr, false},
    {"", false},
    {"about:blank", false},
    {"http://127.0.0.1:5000/", false},
    {"vellomar://localhost", false},
    {"vellomar://localhost.example/", false},
    {"vellomar://other/index.html", false},
    {"data:text/html,vellomar://localhost/", false},
};

TEST(PageCalls, OnlyTheProgramsOwnPageOnTopIsAnswered)
{
    auto core = demo_core();
    ASSERT_TRUE(core);
    for (const TopCase& c : top_cases) {
        const char* shown = c.uri ? c.uri : "(nothing)";
        EXPECT_EQ(is_page_address(c.uri), c.page) << shown;
        auto answer = testing::dispatch_through([&](CommandCall& call) { dispatch_page_call(*core, c.uri, call); },
                                                "plugin:demo|echo", json::Value(json::Object{}))
                          .get();
        EXPECT_EQ(answer,
                  c.page ? Answer("\"echoed\"") : Answer(failure(command_not_allowed_for_page("plugin:demo|echo"))))
            << shown;
    }
}

TEST(PageCalls, AByteCommandNeedsThePageOnTopAndTheRightToIt)
{
    auto core = demo_core();
    ASSERT_TRUE(core);
    struct Case {
        const char* uri;
        std::string_view command;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"vellomar://localhost/index.html", "plugin:fs|read_file", std::nullopt},
        {"vellomar://localhost/index.html", "plugin:fs|write_file", command_not_allowed("plugin:fs|write_file")},
        {"vellomar://localhost/index.html", "fs|read_file", command_not_allowed("fs|read_file")},
        {"http://127.0.0.1:5000/", "plugin:fs|read_file", command_not_allowed_for_page("plugin:fs|read_file")},
        {nullptr, "plugin:fs|write_file", command_not_allowed_for_page("plugin:fs|write_file")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(byte_command_refusal(*core, c.uri, c.command), c.refusal)
            << (c.uri ? c.uri : "(nothing)") << " " << c.command;
}

}  // namespace
}  // namespace vellomar::shell

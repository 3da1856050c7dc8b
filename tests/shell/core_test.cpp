// The toolkit-free core as the window and the command harness make it: plug-ins from an ordered
// list, the scope that the command bodies reach only while the window exists, the routing of
// calls, and the opener's refusals.

#include "json/reader.h"
#include "plugins/temp_dir.h"
#include "shell/core.h"
#include "shell/plugins/opener/opener_plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace vellomar::shell {
namespace {

using namespace std::chrono_literals;

CoreContext context_of(std::span<const std::string_view> plugin_commands = {},
                       std::span<const std::string_view> fs_scope = {})
{
    CoreContext context;
    context.identifier = "com.brannock.vellomar.test";
    context.capability.plugin_commands = plugin_commands;
    context.capability.fs_scope = fs_scope;
    return context;
}

// Hands the call to `route` and waits for its answer.
template <typename Route>
Answer answer_of(Route route, std::string name, std::string_view args = "{}")
{
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    CommandCall call{std::move(name), *json::parse(args),
                     AnswerChannel([promise](Answer a) { promise->set_value(std::move(a)); })};
    route(call);
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
    return answer.get();
}

Plugin named(std::string_view name)
{
    Plugin plugin;
    plugin.name = std::string(name);
    return plugin;
}

TEST(Core, MakesThePluginsInListOrderAndStopsAtTheFirstThatFails)
{
    std::vector<std::string> made;
    auto entry = [&made](std::string_view name, Result<Plugin> outcome) {
        return PluginEntry{name, [&made, name, outcome](Core&) {
                               made.emplace_back(name);
                               return outcome;
                           }};
    };

    const std::array listed{entry("opener", named("opener")), entry("store", named("store")), entry("fs", named("fs"))};
    auto core = Core::create(context_of(), listed, {});
    ASSERT_TRUE(core) << core.error();
    EXPECT_EQ((*core)->host().names(), (std::vector<std::string>{"opener", "store", "fs"}));
    EXPECT_EQ(made, (std::vector<std::string>{"opener", "store", "fs"}));

    made.clear();
    const std::array failing{entry("store", named("store")), entry("dialog", failure("no display")),
                             entry("fs", named("fs"))};
    auto stopped = Core::create(context_of(), failing, {});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "plug-in dialog failed to start: no display");
    EXPECT_EQ(made, (std::vector<std::string>{"store", "dialog"}));

    // The core's own file-system plug-in fails the same way when the scope cannot be opened.
    static constexpr std::string_view bad_scope[] = {"$HOME"};
    auto no_scope = Core::create(context_of({}, bad_scope), std::array{Core::fs_entry()}, {});
    ASSERT_FALSE(no_scope);
    EXPECT_EQ(no_scope.error(), "plug-in fs failed to start: unsupported scope pattern: $HOME");
}

TEST(Core, TheHandleAddsFoldersToTheScopeOnlyWhileTheWindowIsOpen)
{
    plugins::testing::TempDir chosen;
    std::atomic<bool> open = false;
    // No patterns: the scope holds nothing but what is added.
    auto core = Core::create(context_of(), std::array{Core::fs_entry()}, {}, [&open] { return open.load(); });
    ASSERT_TRUE(core) << core.error();
    plugins::FsScope& scope = *(*core)->scope();

    EXPECT_EQ((*core)->handle().allow_folder(chosen.path()), std::nullopt);
    EXPECT_FALSE(scope.check(chosen / "a.jpg"));
    open = true;
    auto allowed = (*core)->handle().allow_folder(chosen.path());
    ASSERT_TRUE(allowed.has_value() && allowed->has_value());
    EXPECT_TRUE(scope.check(chosen / "a.jpg"));

    // The harness has no window at all; a core without the file-system plug-in has no scope.
    auto harness = Core::create(context_of(), std::array{Core::fs_entry()}, {});
    ASSERT_TRUE(harness) << harness.error();
    EXPECT_EQ((*harness)->handle().allow_folder(chosen.path()), std::nullopt);
    auto no_fs = Core::create(context_of(), std::array{Core::store_entry()}, {}, [] { return true; });
    ASSERT_TRUE(no_fs) << no_fs.error();
    EXPECT_EQ((*no_fs)->scope(), nullptr);
    EXPECT_EQ((*no_fs)->handle().allow_folder(chosen.path()), std::nullopt);
}

TEST(Core, DispatchSendsPluginCallsToTheHostAndTheRestToTheProgramsCommands)
{
    static constexpr std::string_view allowed[] = {"demo|echo"};
    const CoreContext context = context_of(allowed);
    const std::array plugins{
        PluginEntry{"demo", [](Core&) -> Result<Plugin> {
                        Plugin demo = named("demo");
                        demo.commands["echo"] = [](CommandCall& call) { call.answer.resolve("\"from the plug-in\""); };
                        demo.commands["hidden"] = [](CommandCall& call) { call.answer.resolve("\"leaked\""); };
                        return demo;
                    }}};
    InvokeHandlerFactory program = [](Runtime&, commands::AppHandle&) -> InvokeHandler {
        return [](CommandCall& call) {
            if (call.name != "get_settings")
                return false;
            call.answer.resolve("\"from the table\"");
            return true;
        };
    };
    auto core = Core::create(context, plugins, program);
    ASSERT_TRUE(core) << core.error();
    auto dispatch = [&core](CommandCall& call) { (*core)->dispatch(call); };

    struct Case {
        const char* name;
        Answer expected;
    };
    const Case cases[] = {
        {"plugin:demo|echo", "\"from the plug-in\""},
        {"get_settings", "\"from the table\""},
        {"plugin:demo|hidden", failure("Command plugin:demo|hidden not allowed for window main")},
        {"demo|echo", failure("Command demo|echo not found")},
        {"get_gallery", failure("Command get_gallery not found")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer_of(dispatch, c.name), c.expected) << c.name;

    auto without_table = Core::create(context, plugins, {});
    ASSERT_TRUE(without_table) << without_table.error();
    EXPECT_EQ(answer_of([&](CommandCall& call) { (*without_table)->dispatch(call); }, "get_settings").error(),
              "Command get_settings not found");
}

TEST(OpenerPlugin, RefusesWhatItMustNotHandToTheSystem)
{
    static constexpr std::string_view schemes[] = {"mailto", "https"};
    PluginHost host(std::array<std::string_view, 1>{"opener|open_url"});
    host.add(opener_plugin(schemes));
    auto open = [&host](std::string_view args) {
        return answer_of([&host](CommandCall& call) { host.call(call); }, "plugin:opener|open_url", args);
    };

    struct Case {
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {"{}",
         "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key "
         "url"},
        {R"({"url":7})", "invalid args `url` for command `plugin:opener|open_url`: invalid type: expected a string"},
        {R"({"url":"file:///etc/passwd"})", "Not allowed to open url file:///etc/passwd"},
        {R"js({"url":"javascript:alert(1)"})js", "Not allowed to open url javascript:alert(1)"},
        {R"({"url":"http://studio.local/"})", "Not allowed to open url http://studio.local/"},
        {R"({"url":"no scheme at all"})", "Not allowed to open url no scheme at all"},
        // Cut at the NUL it would be another address.
        {R"({"url":"https://a\u0000.b"})",
         "invalid args `url` for command `plugin:opener|open_url`: a NUL character is not allowed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(open(c.args).error(), c.error) << c.args;

    // Bytes in place of the arguments have no url.
    std::optional<Answer> settled;
    CommandCall bytes{"plugin:opener|open_url", RawBytes{std::byte{'{'}, std::byte{'}'}},
                      AnswerChannel([&settled](Answer a) { settled.emplace(std::move(a)); })};
    host.call(bytes);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->error(), cases[0].error);
}

}  // namespace
}  // namespace vellomar::shell

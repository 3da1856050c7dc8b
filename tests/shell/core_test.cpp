// The toolkit-free core as the window and the command harness make it: plug-ins from an ordered
// list, the scope that the command bodies reach only while the window exists, the routing of
// calls, the rows it runs on its workers (their arguments, answers and errors), and the opener's
// refusals.

#include "json/reader.h"
#include "json/writer.h"
#include "plugins/temp_dir.h"
#include "shell/core.h"
#include "shell/plugins/opener/opener_plugin.h"
#include "support/core_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vellomar::shell {
namespace {

using namespace std::chrono_literals;

using testing::core_context;

// Hands the call to `core` and waits for its answer.
Answer answer_of(Core& core, std::string name, std::string_view args = "{}")
{
    // Tests of Core, the toolkit-free core, which Core::create builds from a CoreContext, an
    // ordered list of PluginEntry factories, a table of ProgramRow commands and, optionally, a
    // function that tells whether the window is open. Calls go through testing::dispatch, and
    // answer_of waits for the answer; the Dispatched result also shows whether the call went to
    // the workers. The checks cover the order in which plug-ins are made and where creation stops,
    // and when the handle may widen the fs scope. They also cover how a name is routed to a
    // plug-in or to the program table and refused by the capability, and how a row reads its
    // arguments and reports the first one that fails. Finally they check that every call settles
    // once, that calls run in parallel without the core waiting, and what the opener refuses.
    return testing::dispatch(core, std::move(name), *json::parse(args)).get();
}

Plugin named(std::string_view name)
{
    // A plug-in with only a name: no commands, start or exit.
    Plugin plugin;
    plugin.name = std::string(name);
    return plugin;
}

TEST(Core, MakesThePluginsInListOrderAndStopsAtTheFirstThatFails)
{
    std::vector<std::string> made;
    // Each factory records its name when it runs, so made shows which factories ran and in what
    // order.
    auto entry = [&made](std::string_view name, Result<Plugin> outcome) {
        return PluginEntry{name, [&made, name, outcome](Core&) {
                               made.emplace_back(name);
                               return outcome;
                           }};
    };

    const std::array listed{entry("opener", named("opener")), entry("store", named("store")), entry("fs", named("fs"))};
    auto core = Core::create(core_context(), listed, {});
    ASSERT_TRUE(core) << core.error();
    EXPECT_EQ((*core)->host().names(), (std::vector<std::string>{"opener", "store", "fs"}));
    EXPECT_EQ(made, (std::vector<std::string>{"opener", "store", "fs"}));

    made.clear();
    const std::array failing{entry("store", named("store")), entry("dialog", failure("no display")),
                             entry("fs", named("fs"))};
    auto stopped = Core::create(core_context(), failing, {});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "plug-in dialog failed to start: no display");
    // The dialog factory ran and failed, and the fs factory never ran: creation stops at the first
    // failure.
    EXPECT_EQ(made, (std::vector<std::string>{"store", "dialog"}));

    // The core's own file-system plug-in fails the same way when the scope cannot be opened.
    static constexpr std::string_view bad_scope[] = {"$HOME"};
    // The second argument of core_context gives the scope patterns. A pattern that the fs plug-in
    // cannot read makes its start fail.
    auto no_scope = Core::create(core_context({}, bad_scope), std::array{Core::fs_entry()}, {});
    ASSERT_FALSE(no_scope);
    EXPECT_EQ(no_scope.error(), "plug-in fs failed to start: unsupported scope pattern: $HOME");
}

TEST(Core, TheHandleAddsFoldersToTheScopeOnlyWhileTheWindowIsOpen)
{
    plugins::testing::TempDir chosen;
    std::atomic<bool> open = false;
    // No patterns: the scope holds nothing but what is added.
    auto core = Core::create(core_context(), std::array{Core::fs_entry()}, {}, [&open] { return open.load(); });
    ASSERT_TRUE(core) << core.error();
    plugins::FsScope& scope = *(*core)->scope();

    // While the window is closed, allow_folder gives nullopt and the scope stays unchanged.
    EXPECT_EQ((*core)->handle().allow_folder(chosen.path()), std::nullopt);
    EXPECT_FALSE(scope.check(chosen / "a.jpg"));
    open = true;
    auto allowed = (*core)->handle().allow_folder(chosen.path());
    // The outer optional says that the folder was taken up, and the inner value says that adding
    // it succeeded.
    ASSERT_TRUE(allowed.has_value() && allowed->has_value());
    EXPECT_TRUE(scope.check(chosen / "a.jpg"));

    // The harness has no window at all; a core without the file-system plug-in has no scope.
    auto harness = Core::create(core_context(), std::array{Core::fs_entry()}, {});
    ASSERT_TRUE(harness) << harness.error();
    EXPECT_EQ((*harness)->handle().allow_folder(chosen.path()), std::nullopt);
    // With only the store plug-in there is no scope, so even an open window gets nullopt.
    auto no_fs = Core::create(core_context(), std::array{Core::store_entry()}, {}, [] { return true; });
    ASSERT_TRUE(no_fs) << no_fs.error();
    EXPECT_EQ((*no_fs)->scope(), nullptr);
    EXPECT_EQ((*no_fs)->handle().allow_folder(chosen.path()), std::nullopt);
}

// A program row that answers `text` whatever it is given.
ProgramRow answering(std::string_view name, std::string text)
{
    // text is captured by value, so the row keeps its own copy after the call returns.
    return command(
        name, [text]() -> Result<json::Value> { return json::Value(text); }, value_answer);
}

TEST(Core, DispatchSendsPluginCallsToThePluginsAndTheRestToTheProgramsCommands)
{
    static constexpr std::string_view allowed[] = {"demo|echo"};
    const CoreContext context = core_context(allowed);
    const std::array plugins{
        PluginEntry{"demo", [](Core&) -> Result<Plugin> {
                        Plugin demo = named("demo");
                        // Both commands exist on the plug-in, but the capability allows only echo.
                        // hidden is therefore refused before the plug-in is reached.
                        demo.commands["echo"] = [](CommandCall& call) { call.answer.resolve("\"from the plug-in\""); };
                        demo.commands["hidden"] = [](CommandCall& call) { call.answer.resolve("\"leaked\""); };
                        return demo;
                    }}};
    // Of two rows with one name, the first answers.
    static const std::vector<ProgramRow> program = {answering("get_settings", "from the table"),
                                                    answering("twice", "first"), answering("twice", "second")};
    auto core = Core::create(context, plugins, program);
    ASSERT_TRUE(core) << core.error();

    struct Case {
        const char* name;
        Answer expected;
    };
    // "demo|echo" lacks the "plugin:" prefix, so it is looked up in the program table, where it is
    // not found.
    const Case cases[] = {
        {"plugin:demo|echo", "\"from the plug-in\""},
        {"get_settings", "\"from the table\""},
        {"twice", "\"first\""},
        {"plugin:demo|hidden", failure("Command plugin:demo|hidden not allowed for window main")},
        {"demo|echo", failure("Command demo|echo not found")},
        {"get_gallery", failure("Command get_gallery not found")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer_of(**core, c.name), c.expected) << c.name;

    // With an empty table, a name that the other core answered is not found.
    auto without_table = Core::create(context, plugins, {});
    ASSERT_TRUE(without_table) << without_table.error();
    EXPECT_EQ(answer_of(**without_table, "get_settings").error(), "Command get_settings not found");
}

TEST(Core, RoutesOnlyWhatTheCapabilityAllows)
{
    static constexpr std::string_view allowed[] = {"demo|echo", "demo|later", "missing|thing"};
    const std::array plugins{PluginEntry{"demo", [](Core&) -> Result<Plugin> {
                                             Plugin demo = named("demo");
                                             demo.commands["echo"] = [](CommandCall& c) {
                                                 // echo answers with the compact form of the JSON
                                                 // payload it was given.
                                                 c.answer.resolve(json::to_compact(std::get<json::Value>(c.payload)));
                                             };
                                             demo.commands["secret"] = [](CommandCall& c) {
                                                 c.answer.resolve("\"leaked\"");
                                             };
                                             return demo;
                                         }}};
    auto made = Core::create(core_context(allowed), plugins, {});
    ASSERT_TRUE(made) << made.error();
    Core& core = **made;

    EXPECT_EQ(answer_of(core, "plugin:demo|echo", R"({"a":1})"), R"({"a":1})");
    EXPECT_EQ(answer_of(core, "plugin:demo|secret").error(), "Command plugin:demo|secret not allowed for window main");
    // Plug-in names are matched with their letter case, so "Demo" fails the capability.
    EXPECT_EQ(answer_of(core, "plugin:Demo|echo").error(), "Command plugin:Demo|echo not allowed for window main");
    // Allowed, but no plug-in has it.
    EXPECT_EQ(answer_of(core, "plugin:demo|later").error(), "Command plugin:demo|later not found");
    EXPECT_EQ(answer_of(core, "plugin:missing|thing").error(), "Command plugin:missing|thing not found");
    // allows takes the full name, prefix included.
    EXPECT_TRUE(core.host().allows("plugin:demo|echo"));
    EXPECT_FALSE(core.host().allows("demo|echo"));
}

// A record argument: an object with an integer "n".
std::expected<int, std::string> read_counter(const json::Value& value)
{
    // The type texts passed here, "struct Counter" and "i32", go into the error text that the
    // Dispatch cases expect.
    if (!value.is_object())
        return std::unexpected(records::invalid_type(value, "struct Counter"));
    const json::Value* n = value.find("n");
    if (!n)
        return std::unexpected(records::missing_field("n"));
    if (!n->is_number() || !n->as_i64())
        return std::unexpected(records::invalid_type(*n, "i32"));
    return static_cast<int>(*n->as_i64());
}

// Counts runs of the echo and pair bodies, so a test can show that a refused call never reached a
// body.
std::atomic<int> g_body_runs = 0;

std::expected<json::Value, std::string> echo(std::string id)
{
    ++g_body_runs;
    return json::Value(id);
}

std::expected<json::Value, std::string> pair(commands::AppHandle&, std::string id, int counter)
{
    ++g_body_runs;
    return json::Value(json::Object{{"id", json::Value(id)}, {"n", json::Value::integer(counter)}});
}

std::expected<json::Value, std::string> names(std::vector<std::string> list)
{
    // An empty list answers null, and any other list answers its first element.
    return json::Value(static_cast<std::int64_t>(list.size()) == 0 ? json::Value(nullptr) : json::Value(list.front()));
}

std::expected<std::nullptr_t, std::string> nothing() { return nullptr; }

std::expected<bool, std::string> refuse(commands::AppHandle&, std::string id)
{
    return std::unexpected("Gallery not found: " + id);
}

std::expected<bool, std::string> explode() { throw std::runtime_error("boom"); }

// An answer writer that always fails. Paired with seven, it shows that a failure to write the
// answer becomes the call's error.
std::expected<std::string, std::string> unwritable(const int&)
{
    return std::unexpected(std::string("the answer could not be written"));
}

std::expected<int, std::string> seven() { return 7; }

// Two calls of "meet" finish only when both run at the same time.
std::barrier<> g_meeting(2);
std::expected<bool, std::string> meet()
{
    g_meeting.arrive_and_wait();
    return true;
}

const std::vector<ProgramRow>& test_table()
{
    // Each row gives its name, its body, the writer that turns the body's result into answer text,
    // and then its argument readers, in the order the body takes them.
    static const std::vector<ProgramRow> table = {
        command("echo", echo, value_answer, text("id")),
        command("pair", pair, value_answer, text("id"), arg("counter", read_counter)),
        command("names", names, value_answer, text_list("filePaths")),
        command("nothing", nothing, null_answer),
        command("refuse", refuse, bool_answer, text("id")),
        command("explode", explode, bool_answer),
        command("unwritable", seven, unwritable),
        command("meet", meet, bool_answer),
    };
    return table;
}

// Runs calls through a core over the test table and collects their answers. The capability
// allows a plug-in command that no plug-in has, so that its name reaches the lookup.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        static constexpr std::string_view allowed[] = {"fs|read_file"};
        // No plug-ins, so a name allowed by the capability falls through to the table lookup.
        auto core = Core::create(core_context(allowed), {}, test_table());
        ASSERT_TRUE(core) << core.error();
        m_core = std::move(*core);
    }

    testing::Dispatched call(std::string name, json::Value args)
    {
        return call(std::move(name), Payload(std::move(args)));
    }

    testing::Dispatched call(std::string name, Payload payload)
    {
        // Each delivered answer increments the shared counter. Every call's callback holds the
        // same pointer, so EveryCallGetsExactlyOneAnswer can sum the deliveries of all calls.
        return testing::dispatch(*m_core, std::move(name), std::move(payload),
                                 [deliveries = m_deliveries] { ++*deliveries; });
    }

    static json::Value args(std::string_view text) { return *json::parse(text); }

    std::unique_ptr<Core> m_core;
    std::shared_ptr<std::atomic<int>> m_deliveries = std::make_shared<std::atomic<int>>(0);
};

TEST_F(Dispatch, NamesAreMatchedExactly)
{
    // Near misses, letter case, a leading space, the empty name and an allowed plug-in name with
    // no plug-in behind it. All are refused without a body running.
    for (const char* name : {"ech", "echo2", "Echo", "ECHO", " echo", "plugin:fs|read_file", ""}) {
        int before = g_body_runs;
        auto outcome = call(name, args(R"({"id":"x"})"));
        // An unknown name is answered at once, without going to the workers.
        EXPECT_FALSE(outcome.on_workers) << name;
        EXPECT_EQ(outcome.get().error(), "Command " + std::string(name) + " not found");
        EXPECT_EQ(g_body_runs, before);
    }
}

TEST_F(Dispatch, AnswersAndErrors)
{
    struct Case {
        const char* name;
        const char* args;
        std::expected<std::string, std::string> answer;
    };
    // An answer texts a success, and std::unexpected holds the exact error text the call must
    // give.
    const Case cases[] = {
        {"echo", R"({"id":"abc"})", "\"abc\""},
        // Keys the command does not read are ignored.
        {"echo", R"({"other":1,"id":"abc","Id":5})", "\"abc\""},
        {"pair", R"({"counter":{"n":3},"id":"g1"})", R"({"id":"g1","n":3})"},
        {"names", R"({"filePaths":[]})", "null"},
        {"names", R"({"filePaths":["/a","/b"]})", "\"/a\""},
        {"nothing", R"({"anything":[1,2]})", "null"},
        {"nothing", "[]", "null"},
        {"refuse", R"({"id":"zz"})", std::unexpected("Gallery not found: zz")},
        {"unwritable", "{}", std::unexpected("the answer could not be written")},
        // A missing key, or no argument object at all.
        {"echo", "{}", std::unexpected("invalid args `id` for command `echo`: command echo missing required key id")},
        {"echo", "[\"abc\"]",
         std::unexpected("invalid args `id` for command `echo`: command echo missing required key id")},
        {"echo", "null", std::unexpected("invalid args `id` for command `echo`: command echo missing required key id")},
        {"echo", R"({"ID":"abc"})",
         std::unexpected("invalid args `id` for command `echo`: command echo missing required key id")},
        // A wrong type, null included: the reader's own description follows the prefix.
        {"echo", R"({"id":5})",
         std::unexpected("invalid args `id` for command `echo`: invalid type: integer `5`, expected a string")},
        {"echo", R"({"id":null})",
         std::unexpected("invalid args `id` for command `echo`: invalid type: null, expected a string")},
        {"names", R"({"filePaths":"/a"})",
         std::unexpected(
             "invalid args `filePaths` for command `names`: invalid type: string \"/a\", expected a sequence")},
        {"names", R"({"filePaths":["/a",1]})",
         std::unexpected("invalid args `filePaths` for command `names`: invalid type: integer `1`, expected a string")},
        {"pair", R"({"id":"g","counter":{}})",
         std::unexpected("invalid args `counter` for command `pair`: missing field `n`")},
        // Arguments are taken in table order: the first one that fails is the one reported.
        {"pair", "{}", std::unexpected("invalid args `id` for command `pair`: command pair missing required key id")},
        {"pair", R"({"counter":true})",
         std::unexpected("invalid args `id` for command `pair`: command pair missing required key id")},
        {"pair", R"({"id":"g"})",
         std::unexpected("invalid args `counter` for command `pair`: command pair missing required key counter")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        auto outcome = call(c.name, args(c.args));
        // Every known row runs on the workers, even when its arguments then fail.
        EXPECT_TRUE(outcome.on_workers);
        EXPECT_EQ(outcome.get(), c.answer);
    }
}

TEST_F(Dispatch, AFailedArgumentStopsBeforeTheBody)
{
    int before = g_body_runs;
    // id is an integer, so pair fails on its first argument before the counter is read.
    auto outcome = call("pair", args(R"({"id":7,"counter":{"n":1}})"));
    EXPECT_FALSE(outcome.get().has_value());
    EXPECT_EQ(g_body_runs, before);
}

TEST_F(Dispatch, ABytesPayloadIsNotAnArgumentObject)
{
    // A bytes payload has no keys, so a row that needs an argument reports that the IPC call used
    // bytes.
    auto outcome = call("echo", Payload(RawBytes{std::byte{1}, std::byte{2}}));
    EXPECT_EQ(outcome.get().error(),
              "invalid args `id` for command `echo`: command echo expected a value for key id but the IPC call used a "
              "bytes payload");
    // A command without arguments does not look at the payload.
    auto none = call("nothing", Payload(RawBytes{}));
    EXPECT_EQ(none.get(), "null");
}

TEST_F(Dispatch, EveryCallGetsExactlyOneAnswer)
{
    std::vector<testing::Dispatched> outcomes;
    // Fifty rounds of four calls make 200 calls: a success, a throw, a missing argument and an
    // unknown name.
    for (int i = 0; i < 50; ++i) {
        outcomes.push_back(call("echo", args(R"({"id":"a"})")));
        outcomes.push_back(call("explode", args("{}")));
        outcomes.push_back(call("refuse", args("{}")));
        outcomes.push_back(call("unknown", args("{}")));
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        auto answer = outcomes[i].get();
        // A body that throws still settles its call, with an error.
        if (i % 4 == 1) {
            // The call at index 1 of each group of four is explode, whose body throws.
            EXPECT_EQ(answer.error(), "The command ended without an answer");
        }
    }
    // join waits for the runtime's tasks, so every delivery has been counted before the total is
    // read.
    m_core->runtime().join();
    // 200 deliveries for 200 calls means that no call was answered twice and none was left
    // unanswered.
    EXPECT_EQ(*m_deliveries, 200);
}

TEST_F(Dispatch, CallsRunInParallel)
{
    // CallsRunInParallel needs two workers, because each meet call blocks at the barrier until the
    // other arrives.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "the core's run time has a single worker on a single processor";
    // Each "meet" waits at a barrier for the other: they finish only if they run at the same time.
    auto first = call("meet", args("{}"));
    auto second = call("meet", args("{}"));
    ASSERT_EQ(first.answer.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(first.answer.get(), "true");
    EXPECT_EQ(second.answer.get(), "true");
}

TEST_F(Dispatch, TheCoreDoesNotWaitForTheTask)
{
    // Every worker of the core's run time (one per processor) is busy: the core still hands the
    // call on at once.
    std::promise<void> release;
    auto gate = release.get_future().share();
    // One blocking task per processor, and at least one, fills every worker of the core's run
    // time.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        m_core->runtime().spawn([gate] { gate.wait(); });
    // Were the core to wait for the task, it could not return before the workers are released.
    auto dispatched = std::async(std::launch::async, [&] {
        return call("echo", json::Value(json::Object{{"id", json::Value("q")}}));
    });
    ASSERT_EQ(dispatched.wait_for(60s), std::future_status::ready);
    auto outcome = dispatched.get();
    EXPECT_TRUE(outcome.on_workers);
    // Only after the release can a worker run the queued echo and settle the answer.
    release.set_value();
    EXPECT_EQ(outcome.answer.get(), "\"q\"");
}

TEST(OpenerPlugin, RefusesWhatItMustNotHandToTheSystem)
{
    static constexpr std::string_view schemes[] = {"mailto", "https"};
    static constexpr std::string_view allowed[] = {"opener|open_url"};
    CoreContext context = core_context(allowed);
    // Only mailto and https are allowed, so file, javascript and plain http are all refused below.
    context.capability.opener_schemes = schemes;
    auto made = Core::create(context, std::array{Core::opener_entry()}, {});
    ASSERT_TRUE(made) << made.error();
    Core& core = **made;
    auto open = [&core](std::string_view args) { return answer_of(core, "plugin:opener|open_url", args); };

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
    // Raw bytes in place of an argument object give the same error as a missing url.
    CommandCall bytes{"plugin:opener|open_url", RawBytes{std::byte{'{'}, std::byte{'}'}},
                      AnswerChannel([&settled](Answer a) { settled.emplace(std::move(a)); })};
    // The opener answers on the caller's thread: settled is already filled when dispatch returns.
    core.dispatch(bytes);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->error(), cases[0].error);
}

}  // namespace
}  // namespace vellomar::shell

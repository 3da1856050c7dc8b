/*
 * Tests the dispatcher that make_invoke_handler builds over a small table of test commands, run on
 * a shell run time with a fake app. Each table row joins a name, a body, an answer writer and
 * argument readers (text, text_list, or arg with a custom reader such as read_counter). The
 * fixture's call wraps a name and payload in a CommandCall whose channel counts deliveries and
 * fulfils a promise. When the handler refuses a name, call itself rejects it with
 * command_not_found. The tests cover exact name matching, argument error texts, bytes payloads,
 * exactly one answer per call, parallel running, the dispatcher not waiting for tasks, and imports
 * that wait without holding a worker.
 */
#include "app/dispatcher.h"

#include "support/fake_app.h"
#include "support/gallery_fixture.h"
#include "json/writer.h"
#include "json/reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vellomar::app {
namespace {

using namespace std::chrono_literals;

// A record argument: an object with an integer "n".
std::expected<int, std::string> read_counter(const json::Value& value)
{
    // A non-object fails as "struct Counter", a missing "n" as a missing field, and an "n" that is
    // not a number or has no i64 value as "i32"; {"n":3} gives 3.
    if (!value.is_object())
        return std::unexpected(records::invalid_type(value, "struct Counter"));
    const json::Value* n = value.find("n");
    if (!n)
        return std::unexpected(records::missing_field("n"));
    if (!n->is_number() || !n->as_i64())
        return std::unexpected(records::invalid_type(*n, "i32"));
    return static_cast<int>(*n->as_i64());
}

// Bodies run on worker threads, hence the atomic. Tests compare the count before and after a call
// instead of checking an absolute value.
std::atomic<int> g_body_runs = 0;

std::expected<json::Value, std::string> echo(std::string id)
{
    ++g_body_runs;
    return json::Value(id);
}

// Takes the app handle first, then the values read in table order: text "id", then "counter"
// through read_counter.
std::expected<json::Value, std::string> pair(commands::AppHandle&, std::string id, int counter)
{
    ++g_body_runs;
    return json::Value(json::Object{{"id", json::Value(id)}, {"n", json::Value::integer(counter)}});
}

std::expected<json::Value, std::string> names(std::vector<std::string> list)
{
    // An empty list answers null, and any other list answers its first element: ["/a","/b"] gives
    // "/a".
    return json::Value(static_cast<std::int64_t>(list.size()) == 0 ? json::Value(nullptr) : json::Value(list.front()));
}

std::expected<std::nullptr_t, std::string> nothing() { return nullptr; }

std::expected<bool, std::string> refuse(commands::AppHandle&, std::string id)
{
    return std::unexpected("Gallery not found: " + id);
}

// The throw lets the tests check that a failing body still settles its call, with "The command
// ended without an answer".
std::expected<bool, std::string> explode() { throw std::runtime_error("boom"); }

// Used as the answer writer for seven: the body succeeds with 7, but the writer fails, so the call
// answers with the writer's error.
std::expected<std::string, std::string> unwritable(const int&)
{
    return std::unexpected(std::string("the answer could not be written"));
}

std::expected<int, std::string> seven() { return 7; }

// Two calls of "meet" finish only when both run at the same time.
std::barrier<> g_meeting(2);
// arrive_and_wait blocks until two threads have arrived. The barrier then starts a new phase, so
// it can be met again.
std::expected<bool, std::string> meet()
{
    g_meeting.arrive_and_wait();
    return true;
}

const CommandTable& test_table()
{
    // Built once, on first use, and shared by every test and handler in this file.
    static const CommandTable table = {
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

// Runs calls through a dispatcher over the test table and collects their answers.
class Dispatch : public ::testing::Test {
protected:
    struct Outcome {
        bool taken = false;
        std::future<shell::Answer> answer;
    };

    Outcome call(std::string name, json::Value args) { return call(std::move(name), app::Payload(std::move(args))); }

    Outcome call(std::string name, app::Payload payload)
    {
        // The promise is shared so the channel, which may fire on a worker, keeps it alive; the
        // copied counter pointer keeps the delivery count alive the same way.
        auto promise = std::make_shared<std::promise<shell::Answer>>();
        auto deliveries = m_deliveries;
        Outcome outcome;
        outcome.answer = promise->get_future();
        shell::CommandCall c{std::move(name), std::move(payload),
                             shell::AnswerChannel([promise, deliveries](shell::Answer a) {
                                 ++*deliveries;
                                 promise->set_value(std::move(a));
                             })};
        // The handler returns whether it took the call. A refused call is rejected here, so its
        // future settles as well.
        outcome.taken = m_handler(c);
        if (!outcome.taken)
            c.answer.reject(shell::command_not_found(c.name));
        return outcome;
    }

    static json::Value args(std::string_view text) { return *json::parse(text); }

    static shell::Answer wait(Outcome& outcome)
    {
        // Fails the test if the answer is not ready within 10s.
        EXPECT_EQ(outcome.answer.wait_for(10s), std::future_status::ready);
        return outcome.answer.get();
    }

    testing::FakeApp m_app;
    shell::Runtime m_runtime{shell::Runtime::Threads{4, 2}};
    // Members are initialised in declaration order, so m_app and m_runtime exist before the
    // handler is built over them.
    shell::InvokeHandler m_handler = make_invoke_handler(test_table(), m_runtime, m_app);
    std::shared_ptr<std::atomic<int>> m_deliveries = std::make_shared<std::atomic<int>>(0);
};

TEST_F(Dispatch, NamesAreMatchedExactly)
{
    // Neither the byte command's name, which is not in the table, nor the empty name is taken, and
    // no body runs.
    for (const char* name : {"ech", "echo2", "Echo", "ECHO", " echo", "plugin:fs|read_file", ""}) {
        int before = g_body_runs;
        auto outcome = call(name, args(R"({"id":"x"})"));
        EXPECT_FALSE(outcome.taken) << name;
        EXPECT_EQ(wait(outcome).error(), "Command " + std::string(name) + " not found");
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
    // An array or null in place of the argument object reports the missing key, not a type error.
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
        EXPECT_TRUE(outcome.taken);
        EXPECT_EQ(wait(outcome), c.answer);
    }
}

TEST_F(Dispatch, AFailedArgumentStopsBeforeTheBody)
{
    int before = g_body_runs;
    // The bad "id" is read first and fails, so the body is not run even though "counter" is valid.
    auto outcome = call("pair", args(R"({"id":7,"counter":{"n":1}})"));
    EXPECT_FALSE(wait(outcome).has_value());
    EXPECT_EQ(g_body_runs, before);
}

TEST_F(Dispatch, ABytesPayloadIsNotAnArgumentObject)
{
    // A command that reads a text argument refuses a bytes payload with its own message. The
    // command with no arguments, by contrast, answers null even for empty bytes.
    auto outcome = call("echo", app::Payload(shell::RawBytes{std::byte{1}, std::byte{2}}));
    EXPECT_EQ(wait(outcome).error(),
              "invalid args `id` for command `echo`: command echo expected a value for key id but the IPC call used a "
              "bytes payload");
    // A command without arguments does not look at the payload.
    auto none = call("nothing", app::Payload(shell::RawBytes{}));
    EXPECT_EQ(wait(none), "null");
}

TEST_F(Dispatch, EveryCallGetsExactlyOneAnswer)
{
    std::vector<Outcome> outcomes;
    // Each round adds four calls, so an index with remainder 1 after dividing by 4 is always an
    // explode call.
    for (int i = 0; i < 50; ++i) {
        outcomes.push_back(call("echo", args(R"({"id":"a"})")));
        outcomes.push_back(call("explode", args("{}")));
        outcomes.push_back(call("refuse", args("{}")));
        outcomes.push_back(call("unknown", args("{}")));
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        auto answer = wait(outcomes[i]);
        // A body that throws still settles its call, with an error.
        if (i % 4 == 1) {
            EXPECT_EQ(answer.error(), "The command ended without an answer");
        }
    }
    // Joining the run time lets every task finish first. A count of exactly 200, unknown names
    // included, then shows that no call was answered twice.
    m_runtime.join();
    EXPECT_EQ(*m_deliveries, 200);
}

TEST_F(Dispatch, CallsRunInParallel)
{
    // Each "meet" waits at a barrier for the other: they finish only if they run at the same time.
    auto first = call("meet", args("{}"));
    auto second = call("meet", args("{}"));
    ASSERT_EQ(first.answer.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(first.answer.get(), "true");
    EXPECT_EQ(second.answer.get(), "true");
}

TEST_F(Dispatch, TheDispatcherDoesNotWaitForTheTask)
{
    // The run time has a single busy worker: the dispatcher still answers at once.
    shell::Runtime runtime{shell::Runtime::Threads{1, 1}};
    auto handler = make_invoke_handler(test_table(), runtime, m_app);
    std::promise<void> release;
    runtime.spawn([gate = release.get_future().share()] { gate.wait(); });
    std::promise<shell::Answer> answer;
    shell::CommandCall c{"echo", json::Value(json::Object{{"id", json::Value("q")}}),
                         shell::AnswerChannel([&answer](shell::Answer a) { answer.set_value(std::move(a)); })};
    // Were the dispatcher to wait for the task, it could not return before the worker is released.
    auto dispatched = std::async(std::launch::async, [&] { return handler(c); });
    ASSERT_EQ(dispatched.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(dispatched.get());
    // Only after the worker is released can the echo task run and answer "\"q\"".
    release.set_value();
    EXPECT_EQ(answer.get_future().get(), "\"q\"");
}

// Imports wait for their thumbnail jobs and for a gallery's lock without holding a worker: with a
// single worker, the page's other calls are answered while two imports into one gallery are
// under way, and the imports still run one after the other, numbered in the order they came.
TEST(Waiting, OneWorkerAnswersWhileImportsWait)
{
    commands::testing::TempDir temp;
    const auto root = temp.path();
    commands::testing::write_gallery(root, "g");
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back((root / ("shot" + std::to_string(i) + ".jpg")).string());
        commands::testing::write_picture(files.back(), {64, 48}, static_cast<std::uint8_t>(40 * i));
    }
    testing::FakeApp app(root);
    shell::Runtime runtime{shell::Runtime::Threads{1, 1}};
    // Here every call goes through the handler that invoke_handler builds, and it must take each
    // one.
    auto handler = invoke_handler(runtime, app);
    auto call = [&](std::string name, std::string args) {
        auto promise = std::make_shared<std::promise<shell::Answer>>();
        auto answer = promise->get_future();
        shell::CommandCall c{std::move(name), *json::parse(args),
                             shell::AnswerChannel([promise](shell::Answer a) { promise->set_value(std::move(a)); })};
        EXPECT_TRUE(handler(c));
        return answer;
    };
    auto import = [&](std::vector<std::string> paths) {
        json::Array list;
        for (auto& path : paths)
            list.emplace_back(path);
        json::Object args{{"galleryId", json::Value("g")}, {"filePaths", json::Value(std::move(list))}};
        return call("upload_pictures", json::to_compact(json::Value(std::move(args))));
    };

    // Holding the jobs keeps the first import's thumbnail job blocked, and therefore keeps that
    // import holding the gallery, until release_jobs.
    app.hold_jobs();
    auto first = import({files[0], files[1]});
    ASSERT_TRUE(app.jobs_held(1, 10s)) << "the first import's thumbnail job started";
    auto second = import({files[2]});
    // The first import holds the gallery's import lock until its jobs are let go.
    for (int i = 0; i < 2; ++i) {
        auto settings = call("get_settings", "{}");
        ASSERT_EQ(settings.wait_for(10s), std::future_status::ready) << "get_settings waited for an import";
        EXPECT_TRUE(settings.get().has_value());
    }
    // After 200ms the second import still has no answer, and the first is not done either.
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "the second import waits for the first";
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    app.release_jobs();
    ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(60s), std::future_status::ready);
    auto ids = [](shell::Answer answer) {
        std::vector<std::string> seen;
        EXPECT_TRUE(answer.has_value()) << answer.error();
        if (!answer)
            return seen;
        const json::Value pictures = *json::parse(*answer);
        for (const json::Value& picture : pictures.as_array())
            seen.push_back(picture.find("id")->as_string());
        return seen;
    };
    // Ids g_0 and g_1 for the first import and g_2 for the second show the numbering follows
    // arrival order.
    EXPECT_EQ(ids(first.get()), (std::vector<std::string>{"g_0", "g_1"}));
    EXPECT_EQ(ids(second.get()), std::vector<std::string>{"g_2"});
}

}  // namespace
}  // namespace vellomar::app

// The GTK-free parts of the bridge: the rows that run where they are called, the plug-ins' start
// and exit order, the fs plug-in's commands over a scope, the dialog options, and the run time.

#include "json/reader.h"
#include "json/writer.h"
#include "shell/command_rows.h"
#include "shell/core.h"
#include "shell/plugins/dialog/dialog_options.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugin_host.h"
#include "shell/runtime.h"
#include "support/core_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <stdexcept>
#include <unistd.h>

namespace vellomar::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests of the bridge parts that need no GTK: command rows that run on the caller's thread,
// PluginHost's start and exit order, the fs plug-in's commands and byte channel over an FsScope on
// a temporary folder, the dialog option readers, and the Runtime's blocking jobs. call parses its
// argument text and hands it to testing::dispatch, and wait takes the answer from the result, so
// most checks fit on one line. FsPluginTest builds a fresh folder tree for each test, together
// with a Core that holds only the fs plug-in over that tree's scope. Answers are JSON texts on
// success and exact error texts otherwise.
testing::Dispatched call(Core& core, std::string name, std::string_view args)
{
    return testing::dispatch(core, std::move(name), *json::parse(args));
}

Answer wait(testing::Dispatched called) { return called.get(); }

// The dialogs' and the opener's rows: they run on the caller's thread, before the call returns,
// and take their arguments with the same texts as the rows on the workers.
TEST(HereRows, RunWhereCalledWithTheArgumentsTaken)
{
    // The state a here-row's body gets by reference: the title it sets, and an answer channel the
    // body may keep so that it can answer later.
    struct Window {
        std::string title;
        std::optional<AnswerChannel> kept;
    };
    using Kept = HereRow<Window>;
    // The body keeps the answer, as a dialog does until it closes.
    static const Kept keeping = here<Window>(
        "plugin:demo|keep",
        [](Window& window, const std::string& label, AnswerChannel answer) {
            window.title = label;
            window.kept.emplace(std::move(answer));
        },
        text("label"));
    // Unlike keeping, this row's body returns a Result. The second lambda turns a success into the
    // answer text by quoting it as JSON, and a failure becomes the answer's error.
    static const Kept answering = here_answered<Window>(
        "plugin:demo|answer",
        [](Window& window, const std::string& label) -> Result<std::string> {
            if (label.empty())
                return failure("empty label");
            return window.title + label;
        },
        [](const std::string& joined) { return json::quote(joined); }, text("label"));

    // What the call's answer got by the time the row returned.
    auto run = [](const Kept& row, Window& window, std::string_view args, std::optional<Answer>& settled) {
        // The channel writes into settled as soon as it is resolved. What settled holds when
        // row.run returns therefore shows whether the row answered before returning.
        CommandCall c{std::string(row.name), *json::parse(args),
                      AnswerChannel([&settled](Answer a) { settled.emplace(std::move(a)); })};
        row.run(window, c);
        return settled;
    };

    Window window;
    std::optional<Answer> later;
    // keeping does not answer. It moves the channel into the window, and only resolving the kept
    // channel afterwards fills later.
    EXPECT_FALSE(run(keeping, window, R"({"label":"Open"})", later));
    EXPECT_EQ(window.title, "Open");
    ASSERT_TRUE(window.kept);
    window.kept->resolve("null");
    EXPECT_EQ(later, Answer("null"));

    struct Case {
        const Kept* row;
        const char* args;
        Answer expected;
    };
    // window.title is still "Open" from the first call, so the label " two" joins to "Open two",
    // which is then quoted. An empty label fails inside the body, and a missing or mistyped label
    // fails before the body runs.
    const Case cases[] = {
        {&answering, R"({"label":" two"})", Answer(R"("Open two")")},
        {&answering, R"({"label":""})", failure("empty label")},
        {&answering, "{}",
         failure("invalid args `label` for command `plugin:demo|answer`: command plugin:demo|answer missing required "
                 "key label")},
        {&keeping, R"({"label":7})",
         failure("invalid args `label` for command `plugin:demo|keep`: invalid type: integer `7`, expected a string")},
    };
    for (const Case& c : cases) {
        std::optional<Answer> settled;
        EXPECT_EQ(run(*c.row, window, c.args, settled), std::optional<Answer>(c.expected)) << c.row->name << c.args;
    }
    // A refused argument leaves the body unreached.
    EXPECT_EQ(window.title, "Open");
}

// Plug-ins are started and exited in the order they were added.
TEST(PluginHost, StartsAndEndsPluginsInRegistrationOrder)
{
    PluginHost host({});
    std::vector<std::string> log;
    for (const char* name : {"opener", "store", "dialog", "fs"}) {
        Plugin plugin;
        plugin.name = name;
        plugin.start = [&log, name]() -> std::expected<void, std::string> {
            log.push_back(std::string("start ") + name);
            return {};
        };
        plugin.exit = [&log, name] { log.push_back(std::string("exit ") + name); };
        host.add(std::move(plugin));
    }
    ASSERT_TRUE(host.start_all());
    host.exit_all();
    // Exit runs in the same order as start, not in reverse.
    EXPECT_EQ(log, (std::vector<std::string>{"start opener", "start store", "start dialog", "start fs", "exit opener",
                                             "exit store", "exit dialog", "exit fs"}));

    PluginHost failing({});
    Plugin broken;
    broken.name = "broken";
    broken.start = []() -> std::expected<void, std::string> { return std::unexpected(std::string("no display")); };
    failing.add(std::move(broken));
    // start_all wraps the failing plug-in's own text with its name.
    EXPECT_EQ(failing.start_all().error(), "plug-in broken failed to start: no display");
}

class FsPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX of this writable buffer and returns it, so the buffer must
        // not be a string literal.
        char pattern[] = "/tmp/vellomar-fs-plugin-XXXXXX";
        m_root = mkdtemp(pattern);
        fs::create_directories(m_root / "inside");
        fs::create_directories(m_root / "outside");
        // a.txt holds the five bytes that the byte channel test reads back.
        std::ofstream(m_root / "inside/a.txt") << "caf\xC3\xA9";
        std::ofstream(m_root / "outside/secret.txt") << "no";
        // inside/link points at outside, so a path through it lies inside the allowed folder by
        // name but outside it on disk. The refusal test relies on this.
        fs::create_symlink(m_root / "outside", m_root / "inside/link");
        // At the start only inside is allowed. outside stays out of scope until a test adds it.
        ASSERT_TRUE(m_scope.allow_folder(m_root / "inside"));
        // The capability names carry no "plugin:" prefix, while the calls below do. write_file is
        // absent because writes are made through m_plugin directly, not through the core.
        static constexpr std::string_view allowed[] = {"fs|exists", "fs|mkdir", "fs|read_dir", "fs|read_text_file",
                                                       "fs|read_file"};
        // A core with this plug-in alone, over the test's scope.
        auto core =
            Core::create(testing::core_context(allowed),
                         std::array{PluginEntry{"fs", [this](Core&) -> Result<Plugin> { return m_plugin.plugin(); }}},
                         {});
        ASSERT_TRUE(core) << core.error();
        m_core = std::move(*core);
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string args(const fs::path& path, std::string_view more = "")
    {
        // more is pasted in just before the closing brace, so it must begin with a comma, as in
        // R"(,"recursive":true)".
        return "{\"path\":" + json::quote(path.string()) + std::string(more) + "}";
    }

    fs::path m_root;
    plugins::FsScope m_scope;
    Runtime m_runtime{Runtime::Threads{2, 1}};
    // m_plugin is declared after m_scope and m_runtime, which it is built from, so both are
    // constructed before it.
    FsPlugin m_plugin{m_scope, m_runtime};
    std::unique_ptr<Core> m_core;
};

TEST_F(FsPluginTest, CommandsAnswerJsonInsideTheScope)
{
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|exists", args(m_root / "inside/a.txt"))), "true");
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|exists", args(m_root / "inside/none"))), "false");
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|read_text_file", args(m_root / "inside/a.txt"))), "\"caf\xC3\xA9\"");
    // recursive is accepted at the top level or nested under options, and both forms create the
    // missing parents.
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|mkdir", args(m_root / "inside/x/y", R"(,"recursive":true)"))), "null");
    EXPECT_TRUE(fs::is_directory(m_root / "inside/x/y"));
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|mkdir", args(m_root / "inside/p/q", R"(,"options":{"recursive":true})"))),
              "null");
    // Without recursive, creating two missing levels at once fails.
    EXPECT_FALSE(wait(call(*m_core, "plugin:fs|mkdir", args(m_root / "inside/r/s"))).has_value());

    // inside/x holds only the y folder made above, so the listing has exactly one entry.
    auto listing = json::parse(*wait(call(*m_core, "plugin:fs|read_dir", args(m_root / "inside/x"))));
    ASSERT_TRUE(listing && listing->is_array());
    ASSERT_EQ(listing->as_array().size(), 1u);
    const json::Value& entry = listing->as_array()[0];
    EXPECT_EQ(*entry.find("name"), json::Value("y"));
    EXPECT_EQ(*entry.find("isDirectory"), json::Value(true));
    EXPECT_EQ(*entry.find("isFile"), json::Value(false));
    EXPECT_EQ(*entry.find("isSymlink"), json::Value(false));
}

TEST_F(FsPluginTest, PathsOutsideTheScopeAreRefused)
{
    // Three routes to the same file outside the scope: a direct path, a path that leaves inside by
    // "..", and a path through the symlink.
    const fs::path refused[] = {m_root / "outside/secret.txt", m_root / "inside/../outside/secret.txt",
                                m_root / "inside/link/secret.txt"};
    for (const auto& path : refused) {
        auto answer = wait(call(*m_core, "plugin:fs|read_text_file", args(path)));
        ASSERT_FALSE(answer.has_value()) << path;
        EXPECT_TRUE(answer.error().starts_with("forbidden path: ")) << answer.error();
        // The byte channel refuses these same paths, not only the JSON command.
        auto opened = m_plugin.open_for_reading(*json::parse(args(path)));
        EXPECT_FALSE(opened.has_value()) << path;
    }
}

TEST_F(FsPluginTest, ArgumentErrorsUseTheBridgesTexts)
{
    // Argument errors name the key and the full command and then give the reader's text, in the
    // same form as the program's own rows.
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|exists", "{}")).error(),
              "invalid args `path` for command `plugin:fs|exists`: command plugin:fs|exists missing required key path");
    EXPECT_EQ(wait(call(*m_core, "plugin:fs|exists", R"({"path":3})")).error(),
              "invalid args `path` for command `plugin:fs|exists`: invalid type: integer `3`, expected a string");
    // Without the byte channel a byte command says so rather than answering JSON numbers.
    EXPECT_FALSE(wait(call(*m_core, "plugin:fs|read_file", args(m_root / "inside/a.txt"))).has_value());
}

TEST_F(FsPluginTest, TheByteChannelOpensAndWritesInsideTheScope)
{
    auto fd = m_plugin.open_for_reading(*json::parse(args(m_root / "inside/a.txt")));
    ASSERT_TRUE(fd.has_value()) << fd.error();
    char buffer[16] = {};
    // read returns exactly the five bytes written in SetUp, and the 16-byte buffer has room for
    // more.
    EXPECT_EQ(::read(fd->get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "caf\xC3\xA9");

    // A folder cannot be opened for reading, even inside the scope.
    EXPECT_FALSE(m_plugin.open_for_reading(*json::parse(args(m_root / "inside"))).has_value());

    const std::byte bytes[] = {std::byte{0}, std::byte{255}};
    // write takes the JSON arguments and a byte span. The two bytes give a file of size 2.
    ASSERT_TRUE(m_plugin.write(*json::parse(args(m_root / "inside/out.bin")), bytes));
    EXPECT_EQ(fs::file_size(m_root / "inside/out.bin"), 2u);
    EXPECT_FALSE(m_plugin.write(*json::parse(args(m_root / "outside/out.bin")), bytes).has_value());
    EXPECT_FALSE(fs::exists(m_root / "outside/out.bin"));
    // A folder allowed at run time becomes writable.
    ASSERT_TRUE(m_scope.allow_folder(m_root / "outside"));
    // Once outside is allowed, the same write succeeds. The scope is therefore checked on each
    // call, not fixed when the plug-in is built.
    EXPECT_TRUE(m_plugin.write(*json::parse(args(m_root / "outside/out.bin")), bytes).has_value());
}

TEST_F(FsPluginTest, ReadFileTakesTheFolderItMustStayWithin)
{
    fs::create_directories(m_root / "inside/root/g/originals");
    std::ofstream(m_root / "inside/root/g/originals/own.jpg") << "own";
    // leak.jpg is a symlink whose target, inside/a.txt, is itself in scope. Only the within rule
    // can refuse it.
    fs::create_symlink(m_root / "inside/a.txt", m_root / "inside/root/g/originals/leak.jpg");
    auto open = [&](const fs::path& path, std::string_view more) {
        auto opened = m_plugin.open_for_reading(*json::parse(args(path, more)));
        return opened ? std::string("(opened)") : opened.error();
    };
    const std::string within = R"(,"within":)" + json::quote((m_root / "inside/root").string());
    const fs::path leak = m_root / "inside/root/g/originals/leak.jpg";
    EXPECT_EQ(open(m_root / "inside/root/g/originals/own.jpg", within), "(opened)");
    // With within set, a symlink below that folder is refused, even though its target is allowed.
    EXPECT_EQ(open(leak, within),
              "Refused to follow a symbolic link below " + (m_root / "inside/root").string() + ": " + leak.string());
    // A null or absent within adds no rule, so the link is followed to its allowed target.
    EXPECT_EQ(open(leak, R"(,"within":null)"), "(opened)");
    EXPECT_EQ(open(leak, ""), "(opened)");
    EXPECT_EQ(open(leak, R"(,"within":7)"),
              "invalid args `within` for command `plugin:fs|read_file`: invalid type: integer `7`, expected a string");
}

// The reader's bound is tested on the file's size before anything is read: a sparse file of any
// size costs nothing here.
TEST_F(FsPluginTest, ReadFileRefusesAFileOverItsBoundBeforeReading)
{
    const fs::path big = m_root / "inside/big.tif";
    std::ofstream(big).close();
    // 2 << 30 is 2147483648, so the sparse file is 2147483649 bytes long.
    fs::resize_file(big, (std::uint64_t{2} << 30) + 1);
    auto open = [&](std::string_view more) {
        auto opened = m_plugin.open_for_reading(*json::parse(args(big, more)));
        return opened ? std::string("(opened)") : opened.error();
    };
    // A bound equal to the size opens the file and a bound one byte smaller refuses it, so a file
    // may be exactly maxBytes long.
    EXPECT_EQ(open(R"(,"maxBytes":2147483649)"), "(opened)");
    EXPECT_EQ(open(R"(,"maxBytes":2147483648)"), "The file is larger than 2147483648 bytes; not read: " + big.string());
    // null means no bound at all.
    EXPECT_EQ(open(R"(,"maxBytes":null)"), "(opened)");
    // A negative number, a string and a fraction all fail with the same text.
    for (const char* wrong : {R"(,"maxBytes":-1)", R"(,"maxBytes":"2")", R"(,"maxBytes":1.5)"}) {
        EXPECT_EQ(open(wrong),
                  "invalid args `maxBytes` for command `plugin:fs|read_file`: expected a whole number "
                  "of bytes, at least 0")
            << wrong;
    }
}

// The system takes a path or an address only up to its first NUL: one holding a NUL is refused
// before anything is touched, rather than used cut short.
TEST_F(FsPluginTest, ANulInAPathIsRefusedBeforeAnyEffect)
{
    const std::string cut = json::quote((m_root / "inside/made").string());
    // cut drops the closing quote of the quoted path, and the JSON escape appended in its place
    // becomes a real NUL when parsed. The path reads as ".../inside/made" followed by a NUL and
    // ".png".
    const std::string with_nul = cut.substr(0, cut.size() - 1) + R"(\u0000.png")";
    const std::byte bytes[] = {std::byte{1}};
    const std::string refusal =
        "invalid args `path` for command `plugin:fs|write_file`: a NUL character is not allowed";
    EXPECT_EQ(m_plugin.write(*json::parse("{\"path\":" + with_nul + "}"), bytes).error(), refusal);
    // Nothing is created under the part of the path before the NUL.
    EXPECT_FALSE(fs::exists(m_root / "inside/made"));

    EXPECT_EQ(wait(call(*m_core, "plugin:fs|mkdir", "{\"path\":" + with_nul + "}")).error(),
              "invalid args `path` for command `plugin:fs|mkdir`: a NUL character is not allowed");
    EXPECT_FALSE(fs::exists(m_root / "inside/made"));

    const std::string a_txt = json::quote((m_root / "inside/a.txt").string());
    const std::string nul_after = a_txt.substr(0, a_txt.size() - 1) + R"(\u0000")";
    EXPECT_EQ(m_plugin.open_for_reading(*json::parse("{\"path\":" + nul_after + "}")).error(),
              "invalid args `path` for command `plugin:fs|read_file`: a NUL character is not allowed");
    // within is checked for a NUL in the same way as path.
    const std::string inside = json::quote((m_root / "inside").string());
    EXPECT_EQ(m_plugin
                  .open_for_reading(*json::parse("{\"path\":" + a_txt + R"(,"within":)"
                                                 + inside.substr(0, inside.size() - 1) + R"(\u0000x"})"))
                  .error(),
              "invalid args `within` for command `plugin:fs|read_file`: a NUL character is not allowed");

    // The dialog option readers apply the same NUL rule to defaultPath.
    EXPECT_EQ(save_dialog_options("plugin:dialog|save", *json::parse(R"({"defaultPath":"/tmp/a\u0000b"})")).error(),
              "invalid args `defaultPath` for command `plugin:dialog|save`: a NUL character is not allowed");
}

TEST(DialogOptions, ReadFlatOrNestedOptions)
{
    // Options given at the top level of the arguments. Options that are not given keep their
    // defaults, as directory shows.
    auto open = open_dialog_options(
        "plugin:dialog|open",
        *json::parse(R"({"multiple":true,"title":"Pick","filters":[{"name":"Images","extensions":["jpg","PNG"]}]})"));
    ASSERT_TRUE(open.has_value()) << open.error();
    EXPECT_TRUE(open->multiple);
    EXPECT_FALSE(open->directory);
    EXPECT_EQ(open->title, "Pick");
    ASSERT_EQ(open->filters.size(), 1u);
    EXPECT_EQ(open->filters[0].extensions, (std::vector<std::string>{"jpg", "PNG"}));

    // The same options may instead be nested under "options".
    auto nested = open_dialog_options("plugin:dialog|open",
                                      *json::parse(R"({"options":{"directory":true,"defaultPath":"/srv"}})"));
    ASSERT_TRUE(nested.has_value());
    EXPECT_TRUE(nested->directory);
    EXPECT_EQ(nested->default_path, "/srv");

    EXPECT_EQ(
        open_dialog_options("plugin:dialog|open", *json::parse(R"({"multiple":"yes"})")).error(),
        "invalid args `multiple` for command `plugin:dialog|open`: invalid type: string \"yes\", expected a boolean");

    // kind is read into the MessageKind enum, and message is a required key.
    auto ask = message_dialog_options("plugin:dialog|ask",
                                      *json::parse(R"({"message":"Delete?","kind":"warning","title":"Gallery"})"));
    ASSERT_TRUE(ask.has_value());
    EXPECT_EQ(ask->message, "Delete?");
    EXPECT_EQ(ask->kind, MessageKind::Warning);
    EXPECT_EQ(message_dialog_options("plugin:dialog|ask", *json::parse("{}")).error(),
              "invalid args `message` for command `plugin:dialog|ask`: command plugin:dialog|ask missing required key "
              "message");
}

TEST(DialogOptions, ExtensionPatternsIgnoreLetterCase)
{
    // Each letter becomes a bracket with its lower and upper case, so jpg matches JPG too. Digits
    // are left as they are, and "*" passes through unchanged.
    EXPECT_EQ(extension_pattern("jpg"), "*.[jJ][pP][gG]");
    EXPECT_EQ(extension_pattern("JPEG"), "*.[jJ][pP][eE][gG]");
    EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
    EXPECT_EQ(extension_pattern("*"), "*");
}

TEST(Runtime, BlockingJobsReportExceptionsAsErrors)
{
    Runtime runtime{Runtime::Threads{1, 1}};
    // run spawns the blocking job as a task whose callback receives an optional Status, and then
    // waits on the promise for that status.
    auto run = [&](std::function<void()> job) {
        std::promise<Status> done;
        runtime.spawn(runtime.run_blocking(std::move(job)),
                      [&](std::optional<Status> status) { done.set_value(*status); });
        return done.get_future().get();
    };
    EXPECT_TRUE(run([] {}));
    // The exception's what() text becomes the Status error, and the exception does not reach the
    // test.
    auto failed = run([] { throw std::runtime_error("decoder exploded"); });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "decoder exploded");

    runtime.stop();
    // After stop, run_blocking still settles, with the shutdown error, rather than running the
    // job.
    EXPECT_EQ(commands::wait_for(runtime.run_blocking([] {})), failure("the application is shutting down"));
}

// While a task waits for its blocking job, its worker runs the other tasks: with one worker, a
// task queued behind one whose job is held still runs.
TEST(Runtime, ATaskWaitingForItsJobGivesItsWorkerUp)
{
    Runtime runtime{Runtime::Threads{1, 1}};
    std::promise<void> release;
    std::promise<bool> waited, other;
    // With one worker, this task waits on a job that holds until release is set. The second task
    // can then run only if the waiting task gives the worker up.
    runtime.spawn(runtime.run_blocking([gate = release.get_future().share()] { gate.wait(); }),
                  [&](std::optional<Status> status) { waited.set_value(status && status->has_value()); });
    runtime.spawn([&] { other.set_value(true); });
    auto ran = other.get_future();
    // The ten-second bound makes a stuck worker fail the test instead of hanging it.
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(ran.get());
    // Releasing the gate lets the blocking job finish, so the first task's status arrives with a
    // success.
    release.set_value();
    EXPECT_TRUE(waited.get_future().get());
}

}  // namespace
}  // namespace vellomar::shell

/*
 * Runs the command harness as separate processes inside a temporary folder and checks what each
 * one prints. GalleryInvoke::SetUp creates a root folder and writes a settings file that names it.
 * For each command, start spawns one harness process with its own output files, and finish waits
 * for that process and reads the files with trailing newlines removed. run checks each Step's exit
 * code and output against its Expect, using mismatch to compare JSON answers. set_settings can be
 * called again between steps, and it replaces the file that later processes find.
 */
#pragma once

// Runs the command harness with a temporary data folder (its settings store naming a temporary
// root folder) and checks its answers step by step.

#include "support/gallery_fixture.h"
#include "support/harness_process.h"

#include <chrono>
#include <variant>


namespace vellomar::commands::testing {

using namespace std::chrono_literals;

struct Result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// What a step expects: an answer that contains the given JSON (objects may hold more members,
// arrays must have the same length), an exact error text, or an error beginning with a text.
struct Answer {
    std::string json;
};
struct Error {
    std::string text;
};
struct ErrorPrefix {
    std::string text;
};
using Expect = std::variant<Answer, Error, ErrorPrefix>;

struct Step {
    std::string command;
    std::string args;
    Expect expect;
};

// Empty when `actual` holds everything `expected` holds; otherwise where it differs.
inline std::string mismatch(const json::Value& actual, const json::Value& expected, const std::string& where = "$")
{
    // Every expected member must be present in `actual` and match it recursively, but members
    // found only in `actual` are ignored: expected {"a":1} against actual {"a":1,"b":2} gives "".
    if (expected.is_object()) {
        if (!actual.is_object())
            return where + ": not an object";
        for (const auto& [key, value] : expected.as_object()) {
            const json::Value* member = actual.find(key);
            if (member == nullptr)
                return where + "." + key + ": missing";
            if (auto inner = mismatch(*member, value, where + "." + key); !inner.empty())
                return inner;
        }
        return {};
    }
    if (expected.is_array()) {
        // Arrays must have the same length and match element by element: expected [1] against
        // actual [1,2] gives "$: not an array of 1".
        if (!actual.is_array() || actual.as_array().size() != expected.as_array().size())
            return where + ": not an array of " + std::to_string(expected.as_array().size());
        for (std::size_t i = 0; i < expected.as_array().size(); ++i)
            if (auto inner =
                    mismatch(actual.as_array()[i], expected.as_array()[i], where + "[" + std::to_string(i) + "]");
                !inner.empty())
                return inner;
        return {};
    }
    // Numbers are compared by their double value, so two numbers of equal value match even if they
    // are stored in different forms.
    if (expected.is_number() && actual.is_number())
        return actual.as_double() == expected.as_double() ? "" : where + ": " + json::to_compact(actual);
    // Any other case, including an expected scalar against an actual object, uses plain equality,
    // and the result names the path and the actual value, such as `$.items[0].name: "x"`.
    return actual == expected ? "" : where + ": " + json::to_compact(actual);
}

// Removes only trailing newlines, so the harness's final line break does not spoil exact
// comparisons, while other whitespace still counts.
inline std::string chomp(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class GalleryInvoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.path() / "root";
        fs::create_directories(root);
        set_settings(json::to_compact(json::Value(json::Object{{"localRootFolder", json::Value(root.native())}})));
    }

    void set_settings(const std::string& settings)
    {
        // The file must sit under the XDG_DATA_HOME that start gives each child, so this path and
        // that variable have to change together.
        fs::path folder = temp.path() / "share" / "com.brannock.vellomar";
        fs::create_directories(folder);
        write_file(folder / ".vellomar.dat", "{\"settings\": " + settings + "}");
    }

    // A harness process started and not yet waited for.
    struct Running {
        pid_t pid = -1;
        fs::path out;
        fs::path err;
    };

    Running start(const std::string& command, const std::string& args)
    {
        std::vector<std::string> argv{VELLOMAR_INVOKE, command};
        if (!args.empty())
            argv.push_back(args);
        // Each process writes its own output files, so that several can run at once.
        Running running;
        // The counter is per fixture, so the files are stdout-0 and stderr-0, then stdout-1 and
        // stderr-1, and never collide.
        const std::string n = std::to_string(m_started++);
        running.out = temp.path() / ("stdout-" + n);
        running.err = temp.path() / ("stderr-" + n);
        // Only HOME and XDG_DATA_HOME are replaced, pointing into the temporary folder; the child
        // inherits every other variable.
        running.pid = vellomar::testing::start_harness(argv,
                                                       {{"HOME", temp.path().native()},
                                                        {"XDG_DATA_HOME", (temp.path() / "share").native()}},
                                                       running.out, running.err);
        return running;
    }

    Result finish(const Running& running)
    {
        Result result;
        // A child that never started keeps exit code -1 and empty output; start_harness has
        // already recorded the test failure.
        if (running.pid < 0)
            return result;
        result.exit_code = vellomar::testing::finish_harness(running.pid, 120s);
        result.out = chomp(read_file(running.out));
        result.err = chomp(read_file(running.err));
        return result;
    }

    Result invoke(const std::string& command, const std::string& args) { return finish(start(command, args)); }

    // The answer text of a command that must succeed.
    std::string answer(const std::string& command, const std::string& args = "")
    {
        Result result = invoke(command, args);
        EXPECT_EQ(result.exit_code, 0) << command << " " << args << ": " << result.err;
        return result.out;
    }

    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.command + " " + step.args);
            Result result = invoke(step.command, step.args);
            // A failed ASSERT in an Answer step leaves run at once and skips the later steps,
            // while the EXPECTs in error steps let the run continue.
            if (const auto* expected = std::get_if<Answer>(&step.expect)) {
                ASSERT_EQ(result.exit_code, 0) << result.err;
                auto actual = json::parse(result.out);
                ASSERT_TRUE(actual) << result.out;
                auto wanted = json::parse(expected->json);
                ASSERT_TRUE(wanted) << "bad expectation " << expected->json;
                EXPECT_EQ(mismatch(*actual, *wanted), "") << result.out;
            } else if (const auto* error = std::get_if<Error>(&step.expect)) {
                // An error step requires exit code 1 and compares the trimmed standard error
                // output.
                EXPECT_EQ(result.exit_code, 1) << result.out;
                EXPECT_EQ(result.err, error->text);
            } else {
                EXPECT_EQ(result.exit_code, 1) << result.out;
                EXPECT_TRUE(result.err.starts_with(std::get<ErrorPrefix>(step.expect).text)) << result.err;
            }
        }
    }

    TempDir temp;
    fs::path root;

private:
    int m_started = 0;
};

inline std::string id_arg(std::string_view id) { return "{\"id\":" + json::quote(id) + "}"; }

inline std::string upload_args(std::string_view gallery, const std::vector<fs::path>& files)
{
    json::Array paths;
    for (const auto& file : files)
        paths.emplace_back(file.native());
    json::Object args;
    // Builds {"galleryId":…,"filePaths":[…]} with each path in its native form.
    args.emplace("galleryId", std::string(gallery));
    args.emplace("filePaths", std::move(paths));
    return json::to_compact(json::Value(std::move(args)));
}

}  // namespace vellomar::commands::testing

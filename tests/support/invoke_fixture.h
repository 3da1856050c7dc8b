#pragma once

// Runs the command harness with a temporary data folder (its settings store naming a temporary
// root folder) and checks its answers step by step.

#include "support/gallery_fixture.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
        if (!actual.is_array() || actual.as_array().size() != expected.as_array().size())
            return where + ": not an array of " + std::to_string(expected.as_array().size());
        for (std::size_t i = 0; i < expected.as_array().size(); ++i)
            if (auto inner =
                    mismatch(actual.as_array()[i], expected.as_array()[i], where + "[" + std::to_string(i) + "]");
                !inner.empty())
                return inner;
        return {};
    }
    if (expected.is_number() && actual.is_number())
        return actual.as_double() == expected.as_double() ? "" : where + ": " + json::to_compact(actual);
    return actual == expected ? "" : where + ": " + json::to_compact(actual);
}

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
        std::vector<std::string> env_texts;
        for (char** e = environ; *e; ++e) {
            std::string_view entry = *e;
            if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("HOME="))
                env_texts.emplace_back(entry);
        }
        env_texts.push_back("HOME=" + temp.path().native());
        env_texts.push_back("XDG_DATA_HOME=" + (temp.path() / "share").native());
        std::vector<char*> env;
        for (auto& text : env_texts)
            env.push_back(text.data());
        env.push_back(nullptr);

        std::vector<std::string> argv_texts{VELLOMAR_INVOKE, command};
        if (!args.empty())
            argv_texts.push_back(args);
        std::vector<char*> argv;
        for (auto& text : argv_texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        // Each process writes its own output files, so that several can run at once.
        Running running;
        const std::string n = std::to_string(m_started++);
        running.out = temp.path() / ("stdout-" + n);
        running.err = temp.path() / ("stderr-" + n);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, running.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, running.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int spawned = posix_spawn(&running.pid, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            running.pid = -1;
        }
        return running;
    }

    // Waits for the process, killing it when it has not ended within a generous deadline.
    Result finish(const Running& running)
    {
        Result result;
        if (running.pid < 0)
            return result;
        auto deadline = std::chrono::steady_clock::now() + 120s;
        int status = 0;
        while (::waitpid(running.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(running.pid, SIGKILL);
                ::waitpid(running.pid, &status, 0);
                ADD_FAILURE() << "vellomar-invoke did not finish in time";
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
            if (const auto* expected = std::get_if<Answer>(&step.expect)) {
                ASSERT_EQ(result.exit_code, 0) << result.err;
                auto actual = json::parse(result.out);
                ASSERT_TRUE(actual) << result.out;
                auto wanted = json::parse(expected->json);
                ASSERT_TRUE(wanted) << "bad expectation " << expected->json;
                EXPECT_EQ(mismatch(*actual, *wanted), "") << result.out;
            } else if (const auto* error = std::get_if<Error>(&step.expect)) {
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
    args.emplace("galleryId", std::string(gallery));
    args.emplace("filePaths", std::move(paths));
    return json::to_compact(json::Value(std::move(args)));
}

}  // namespace vellomar::commands::testing

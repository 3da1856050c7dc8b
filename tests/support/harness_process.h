#pragma once

// Runs vellomar-invoke as a child process: this process's environment with some variables set
// anew, standard input empty, its output and errors in files of the test; waiting kills it when
// it has not ended within a generous deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vellomar::testing {

using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

// The child's pid, or -1 (with a test failure) when it could not be started.
inline pid_t start_harness(const std::vector<std::string>& argv_texts, const EnvironmentChanges& changes,
                           const std::filesystem::path& out, const std::filesystem::path& err)
{
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : changes)
            replaced = replaced || entry.starts_with(name + "=");
        if (!replaced)
            env_texts.emplace_back(entry);
    }
    for (const auto& [name, value] : changes)
        env_texts.push_back(name + "=" + value);
    std::vector<char*> env;
    for (auto& text : env_texts)
        env.push_back(text.data());
    env.push_back(nullptr);

    std::vector<std::string> args = argv_texts;
    std::vector<char*> argv;
    for (auto& text : args)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    return pid;
}

// The child's exit code, or -1 when it did not exit by itself (killed at the deadline, or
// ended by a signal).
inline int finish_harness(pid_t pid, std::chrono::milliseconds limit)
{
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "vellomar-invoke did not finish in time";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vellomar::testing

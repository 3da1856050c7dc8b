#pragma once

// A core made for a test, and a call handed to its dispatch, for the tests of its routing and of
// the rows it runs.

#include "shell/core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace vellomar::testing {

// A core's context for tests: a test identifier, and the capability's plug-in commands and scope
// patterns.
inline shell::CoreContext core_context(std::span<const std::string_view> plugin_commands = {},
                                       std::span<const std::string_view> fs_scope = {})
{
    shell::CoreContext context;
    context.identifier = "com.brannock.vellomar.test";
    context.capability.plugin_commands = plugin_commands;
    context.capability.fs_scope = fs_scope;
    return context;
}

struct Dispatched {
    // Whether the answer came from a worker, where the rows run: the core's own refusals answer
    // at once, on the caller's thread.
    bool on_workers = false;
    std::future<shell::Answer> answer;

    // The answer; the wait is a hang guard only.
    shell::Answer get()
    {
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return answer.get();
    }
};

// The call handed to `route`, which stands for the core's dispatch; `delivered`, when given, runs
// at each answer, on the thread that gives it.
inline Dispatched dispatch_through(const std::function<void(shell::CommandCall&)>& route, std::string name,
                                   shell::Payload payload, std::function<void()> delivered = {})
{
    auto promise = std::make_shared<std::promise<shell::Answer>>();
    auto at_once = std::make_shared<std::atomic<bool>>(false);
    Dispatched dispatched{.answer = promise->get_future()};
    shell::CommandCall call{std::move(name), std::move(payload),
                            shell::AnswerChannel([promise, at_once, delivered = std::move(delivered),
                                                  caller = std::this_thread::get_id()](shell::Answer answer) {
                                if (std::this_thread::get_id() == caller)
                                    *at_once = true;
                                if (delivered)
                                    delivered();
                                promise->set_value(std::move(answer));
                            })};
    route(call);
    dispatched.on_workers = !*at_once;
    return dispatched;
}

// `delivered`, when given, runs at each answer, on the thread that gives it.
inline Dispatched dispatch(shell::Core& core, std::string name, shell::Payload payload,
                           std::function<void()> delivered = {})
{
    return dispatch_through([&core](shell::CommandCall& call) { core.dispatch(call); }, std::move(name),
                            std::move(payload), std::move(delivered));
}

}  // namespace vellomar::testing

#pragma once

// The asynchronous run time of the shell: worker threads on which command tasks run, and a
// separate pool for blocking jobs (image work), so that a long job never takes a worker away from
// the page's other calls.

#include "base/result.h"
#include "commands/task.h"

#include <asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace vellomar::shell {

class Runtime {
public:
    struct Threads {
        std::size_t workers = 0;   // 0: one per processor
        std::size_t blocking = 0;  // 0: the default below
    };

    static constexpr std::size_t default_blocking_threads = 16;

    Runtime() : Runtime(Threads{}) {}
    explicit Runtime(Threads threads);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts a task on a worker thread and returns at once. An exception escaping the task is
    // caught and written to standard error; it never takes the process down.
    void spawn(std::move_only_function<void()> task);

    // Starts a coroutine on the workers; `done` gets its result, or nothing when an exception
    // escaped it (that is written to standard error, as for spawn). While the coroutine waits, its
    // worker runs other tasks.
    template <class T>
    void spawn(commands::Task<T> task, std::type_identity_t<std::move_only_function<void(std::optional<T>)>> done)
    {
        asio::co_spawn(workers(), std::move(task), [done = std::move(done)](std::exception_ptr error, T value) mutable {
            if (error) {
                report_failure(error);
                done(std::nullopt);
                return;
            }
            done(std::move(value));
        });
    }

    // Runs a job on the blocking pool; the awaiting coroutine gives its worker up until the job is
    // done. An exception escaping the job comes back as the error, holding the exception's text.
    commands::Task<Status> run_blocking(std::function<void()> job);

    // Stops taking work; tasks not started yet are dropped, running ones finish on their own.
    // Used at exit, where the process ends without waiting for them.
    void stop();

    // Waits until every task and job queued so far has run (tests and the one-shot harness).
    void join();

private:
    asio::any_io_executor workers();
    static void report_failure(std::exception_ptr error);

    struct Pools;
    std::unique_ptr<Pools> m_pools;
};

}  // namespace vellomar::shell

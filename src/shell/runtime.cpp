/*
 * Owns two asio thread pools: workers for tasks and coroutines, and blocking for long jobs. spawn
 * posts a task to the workers and reports any exception it throws. run_blocking fails once stop
 * has set the flag; otherwise it awaits the job on the blocking pool. stop halts both pools, and
 * join, which the destructor also calls, waits for both.
 */
#include "shell/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <thread>

namespace vellomar::shell {

struct Runtime::Pools {
    Pools(std::size_t workers, std::size_t blocking) : workers(workers), blocking(blocking) {}
    asio::thread_pool workers;
    asio::thread_pool blocking;
    std::atomic<bool> stopped = false;
};


Runtime::Runtime(Threads threads)
{
    // hardware_concurrency may report 0, so the max keeps at least one worker thread.
    std::size_t workers = threads.workers ? threads.workers : std::max(1u, std::thread::hardware_concurrency());
    std::size_t blocking = threads.blocking ? threads.blocking : default_blocking_threads;
    m_pools = std::make_unique<Pools>(workers, blocking);
}

Runtime::~Runtime() { join(); }

void Runtime::spawn(std::move_only_function<void()> task)
{
    asio::post(m_pools->workers, [task = std::move(task)]() mutable {
        try {
            task();
        } catch (...) {
            report_failure(std::current_exception());
        }
    });
}

commands::Task<Status> Runtime::run_blocking(std::function<void()> job)
{
    // Once stopped, the blocking pool drops queued work, so the call fails at once instead of
    // queuing.
    if (m_pools->stopped)
        co_return failure("the application is shutting down");
    auto done = commands::run_on(m_pools->blocking.get_executor(), std::move(job));
    co_return co_await std::move(done);
}

asio::any_io_executor Runtime::workers() { return m_pools->workers.get_executor(); }

void Runtime::report_failure(std::exception_ptr error)
{
    // One write, so that lines of tasks failing together do not interleave.
    std::cerr << ("A command task failed: " + commands::exception_text(error) + "\n") << std::flush;
}

void Runtime::stop()
{
    m_pools->stopped = true;
    m_pools->workers.stop();
    m_pools->blocking.stop();
}

void Runtime::join()
{
    m_pools->workers.join();
    m_pools->blocking.join();
}

}  // namespace vellomar::shell

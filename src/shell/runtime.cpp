#include "shell/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <iostream>
#include <thread>

namespace vellomar::shell {

struct Runtime::Pools {
    Pools(std::size_t workers, std::size_t blocking) : workers(workers), blocking(blocking) {}
    asio::thread_pool workers;
    asio::thread_pool blocking;
    std::atomic<bool> stopped = false;
};

namespace {

std::string exception_text(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

Runtime::Runtime(Threads threads)
{
    std::size_t workers = threads.workers ? threads.workers : std::max(1u, std::thread::hardware_concurrency());
    std::size_t blocking = threads.blocking ? threads.blocking : default_blocking_threads;
    m_pools = std::make_unique<Pools>(workers, blocking);
}

Runtime::~Runtime()
{
    join();
}

void Runtime::spawn(std::move_only_function<void()> task)
{
    asio::post(m_pools->workers, [task = std::move(task)]() mutable {
        try {
            task();
        } catch (...) {
            // One write, so that lines of tasks failing together do not interleave.
            std::cerr << ("A command task failed: " + exception_text(std::current_exception()) + "\n") << std::flush;
        }
    });
}

std::expected<void, std::string> Runtime::run_blocking(std::function<void()> job)
{
    if (m_pools->stopped)
        return std::unexpected(std::string("the application is shutting down"));
    std::promise<std::expected<void, std::string>> done;
    auto result = done.get_future();
    asio::post(m_pools->blocking, [&done, &job] {
        try {
            job();
            done.set_value({});
        } catch (...) {
            done.set_value(std::unexpected(exception_text(std::current_exception())));
        }
    });
    return result.get();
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

/*
 * Runs blocking jobs on a given executor for coroutines: caught wraps run_caught as a coroutine so
 * that run_on can co_spawn it on the pool and await it, with any escaping exception turned into an
 * error Status.
 */
#include "commands/task.h"

namespace vellomar::commands {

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

namespace {

Status run_caught(const std::function<void()>& job)
{
    try {
        job();
        return {};
    } catch (...) {
        return failure(exception_text(std::current_exception()));
    }
}

Task<Status> caught(std::function<void()> job) { co_return run_caught(job); }

}  // namespace

Task<Status> run_on(asio::any_io_executor pool, std::function<void()> job)
{
    auto done = asio::co_spawn(pool, caught(std::move(job)), asio::use_awaitable);
    co_return co_await std::move(done);
}

}  // namespace vellomar::commands

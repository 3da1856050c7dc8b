#pragma once

// Commands that wait (for a gallery's lock, for image work on the blocking pool) are coroutines:
// while they wait, the worker thread they run on serves other commands.
//
//     Task<Result<bool>> mark(AppHandle& app, ...)
//     {
//         GalleryLock lock = co_await GalleryLock::acquire(app, dir);
//         ...
//     }

#include "base/result.h"

// One program, one reading of asio's headers: the macro comes with the vellomar_asio target.
#ifndef ASIO_NO_DEPRECATED
#error "asio is included without ASIO_NO_DEPRECATED: link vellomar_asio"
#endif

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vellomar::commands {

template <class T>
using Task = asio::awaitable<T>;

// g++ 12 destroys a temporary twice when it has a destructor and stands in one expression with
// co_await (a lambda with captures, a std::function made from one, an executor). Such values are
// named in a statement of their own before the co_await.

// The text of an exception that escaped a job.
std::string exception_text(std::exception_ptr error);

// Runs `job` on `pool` and resumes the awaiting coroutine on its own executor when the job is
// done. An exception escaping the job comes back as the error, holding the exception's text.
Task<Status> run_on(asio::any_io_executor pool, std::function<void()> job);

// A resumption to be made later, from any thread: the coroutine that waits goes on on its own
// executor, never on the thread that wakes it.
class Wakeup {
public:
    Wakeup() = default;
    template <class Handler>
    explicit Wakeup(Handler handler)
        : m_resume([shared = std::make_shared<Handler>(std::move(handler))] { asio::post(std::move(*shared)); })
    {
    }
    explicit operator bool() const { return static_cast<bool>(m_resume); }
    void operator()() { std::exchange(m_resume, nullptr)(); }

private:
    std::function<void()> m_resume;
};

// Suspends the calling coroutine until `park` (called at once with a Wakeup) has it woken.
template <class Park>
Task<void> suspend(Park park)
{
    auto initiation = [&park](auto handler) { park(Wakeup(std::move(handler))); };
    auto parked = asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation, asio::use_awaitable);
    co_await std::move(parked);
}

// One value handed from any thread to the coroutine that awaits it; set once, taken once.
template <class T>
class Ready {
public:
    void set(T value)
    {
        Wakeup waiting;
        {
            std::lock_guard guard(m_mutex);
            m_value.emplace(std::move(value));
            std::swap(waiting, m_waiting);
        }
        if (waiting)
            waiting();
    }

    bool is_set() const
    {
        std::lock_guard guard(m_mutex);
        return m_value.has_value();
    }

    Task<T> take()
    {
        auto park = [this](Wakeup wakeup) {
            std::unique_lock guard(m_mutex);
            if (!m_value) {
                m_waiting = std::move(wakeup);
                return;
            }
            guard.unlock();
            wakeup();
        };
        auto parked = suspend(park);
        co_await std::move(parked);
        std::lock_guard guard(m_mutex);
        co_return std::move(*m_value);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
    Wakeup m_waiting;
};

// Runs a task to its end on the calling thread (tests, benchmarks and other callers outside the
// run time). An exception escaping the task is thrown here.
template <class T>
T wait_for(Task<T> task)
{
    // Through an optional, so that a result without a default value (a held lock) can come back.
    auto wrapped = [](Task<T> inner) -> Task<std::optional<T>> { co_return co_await std::move(inner); };
    asio::io_context context;
    std::optional<T> result;
    std::exception_ptr escaped;
    asio::co_spawn(context, wrapped(std::move(task)), [&](std::exception_ptr error, std::optional<T> value) {
        escaped = error;
        if (value)
            result.emplace(std::move(*value));
    });
    context.run();
    if (escaped)
        std::rethrow_exception(escaped);
    return std::move(*result);
}

}  // namespace vellomar::commands

#pragma once

// Work done ahead of its turn by tasks on the run time, taken strictly in order by the coroutine
// that commits it.

#include "commands/task.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <mutex>
#include <vector>

namespace vellomar::commands {

// Items 0 … count − 1 made ahead of their turn by tasks started on `executor`: at most `running`
// being made at once (that bounds the memory the makers hold) and at most `window` made or being
// made past the next one to be taken (that bounds the results waiting). Results are taken in
// order, each once, by one coroutine. drain() starts nothing more, waits for the tasks still
// running and drops every result not taken; it must end before the owner and whatever `make`
// refers to go. A task that throws gives `failed(exception)` as its result.
template <class T>
class Ahead {
public:
    using Make = std::function<Task<T>(std::size_t)>;
    using Failed = std::function<T(std::exception_ptr)>;

    Ahead(asio::any_io_executor executor, std::size_t running, std::size_t window, std::size_t count, Make make,
          Failed failed)
        : m_state(std::make_shared<State>(std::move(executor), std::move(make), std::move(failed), count, running,
                                          window))
    {
        start_more(m_state);
    }

    Task<T> take()
    {
        std::shared_ptr<Ready<T>> slot;
        {
            std::lock_guard guard(m_state->mutex);
            slot = m_state->slots[m_state->taken++];
        }
        T made = co_await slot->take();
        start_more(m_state);
        co_return made;
    }

    Task<void> drain()
    {
        std::vector<std::shared_ptr<Ready<T>>> started;
        {
            std::lock_guard guard(m_state->mutex);
            m_state->stopping = true;
            for (std::size_t i = m_state->taken; i < m_state->next; ++i)
                started.push_back(m_state->slots[i]);
        }
        for (auto& slot : started)
            (void)co_await slot->take();
    }

private:
    struct State {
        State(asio::any_io_executor executor, Make make, Failed failed, std::size_t count, std::size_t running,
              std::size_t window)
            : executor(std::move(executor)), make(std::move(make)), failed(std::move(failed)), slots(count),
              running_max(std::max<std::size_t>(running, 1)), window(std::max<std::size_t>(window, 1))
        {
        }
        asio::any_io_executor executor;
        Make make;
        Failed failed;
        std::mutex mutex;
        std::vector<std::shared_ptr<Ready<T>>> slots;
        const std::size_t running_max;
        const std::size_t window;
        std::size_t next = 0;     // the next item to start
        std::size_t taken = 0;    // the next item to take
        std::size_t running = 0;  // started and not finished
        bool stopping = false;
    };

    // Starts what the bounds allow; called at the start, when a job ends and when one is taken.
    static void start_more(const std::shared_ptr<State>& state)
    {
        while (true) {
            std::size_t item;
            std::shared_ptr<Ready<T>> slot;
            {
                std::lock_guard guard(state->mutex);
                if (state->stopping || state->next >= state->slots.size() || state->running >= state->running_max
                    || state->next >= state->taken + state->window)
                    return;
                item = state->next++;
                ++state->running;
                slot = state->slots[item] = std::make_shared<Ready<T>>();
            }
            asio::co_spawn(state->executor, state->make(item), [state, slot](std::exception_ptr error, T made) {
                if (error)
                    std::destroy_at(&made), std::construct_at(&made, state->failed(error));
                {
                    std::lock_guard guard(state->mutex);
                    --state->running;
                }
                slot->set(std::move(made));
                start_more(state);
            });
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace vellomar::commands

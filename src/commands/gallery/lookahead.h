#pragma once

// Work done ahead of its turn by a few threads, taken strictly in order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellomar::commands::gallery {

// Makes the results of items 0 … count − 1 with `make` on `threads` threads of its own. An item is
// started only while it lies fewer than `window` items past the next one to be taken, so that at
// most `window` results are being made or wait at any time, whatever the count: that bounds the
// memory. The destructor starts nothing more, waits for the items being made and drops every result
// not taken.
template <class Result>
class Lookahead {
public:
    Lookahead(std::size_t threads, std::size_t window, std::size_t count, std::function<Result(std::size_t)> make)
        : m_make(std::move(make)), m_done(count), m_window(window == 0 ? 1 : window) {
        for (std::size_t t = 0; t < std::max<std::size_t>(threads, 1); ++t)
            m_threads.emplace_back([this] { work(); });
    }

    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    ~Lookahead() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_threads.clear();
    }

    // The result of the next item, waiting for it; items are taken in order, each once.
    Result take() {
        std::unique_lock lock(m_mutex);
        const std::size_t i = m_taken;
        m_changed.wait(lock, [&] { return m_done[i].has_value(); });
        Result result = std::move(*m_done[i]);
        m_done[i].reset();
        ++m_taken;
        lock.unlock();
        m_changed.notify_all();
        return result;
    }

private:
    void work() {
        while (true) {
            std::size_t item;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stopping || m_next >= m_done.size() || m_next < m_taken + m_window;
                });
                if (m_stopping || m_next >= m_done.size())
                    return;
                item = m_next++;
            }
            Result result = m_make(item);
            {
                std::lock_guard lock(m_mutex);
                m_done[item].emplace(std::move(result));
            }
            m_changed.notify_all();
        }
    }

    std::function<Result(std::size_t)> m_make;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Result>> m_done;
    const std::size_t m_window;
    std::size_t m_next = 0;   // the next item to start
    std::size_t m_taken = 0;  // the next item to take
    bool m_stopping = false;
    // Last: joined before the results they write into go.
    std::vector<std::jthread> m_threads;
};

}  // namespace vellomar::commands::gallery

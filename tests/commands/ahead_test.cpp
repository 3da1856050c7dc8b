/*
 * Tests Ahead, which makes items by index on a coroutine executor and hands them out strictly in
 * index order. The tests check that results come back in order with at most `running` being made
 * at once and at most `window` held ahead of the consumer, that drain waits for jobs in flight and
 * drops results never taken, and that a make that throws yields the fallback's value in its own
 * place.
 */
#include "commands/ahead.h"

#include <gtest/gtest.h>

#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vellomar::commands {
namespace {

// Counts how many items are in a state at once, and the most ever seen.
struct Gauge {
    std::atomic<int> now{0}, most{0};
    void up()
    {
        const int value = ++now;
        // Raises most to value: a failed exchange reloads seen, and the loop ends once most is
        // already at least value.
        for (int seen = most; value > seen && !most.compare_exchange_weak(seen, value);) {
        }
    }
    void down() { --now; }
};

TEST(Ahead, ResultsComeInOrderWithinTheRunningAndWindowBounds)
{
    // 200 items, at most 3 made at once and 5 held ahead; each make sleeps 200 µs on an
    // eight-thread pool so overlap can show.
    constexpr std::size_t running = 3, window = 5, count = 200;
    asio::thread_pool pool(8);
    Gauge making, held;
    std::atomic<int> made[count] = {};
    auto run = [&]() -> Task<bool> {
        auto make = [&](std::size_t i) -> Task<std::size_t> {
            auto job = run_on(pool.get_executor(), [&, i] {
                // making counts work in progress; held goes up when an item's work starts and down
                // only after the consumer has taken it.
                making.up();
                held.up();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++made[i];
                making.down();
            });
            co_await std::move(job);
            co_return i;
        };
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        // The last argument turns an exception from a make into the value given in its place.
        Ahead<std::size_t> ahead(executor, running, window, count, make,
                                 [](std::exception_ptr) { return std::size_t(-1); });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(co_await ahead.take(), i);
            held.down();
        }
        co_await ahead.drain();
        co_return true;
    };
    ASSERT_TRUE(wait_for(run()));
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(made[i], 1) << i;
    EXPECT_LE(making.most, static_cast<int>(running));
    // One more than the window: the count here drops just after an item is taken.
    EXPECT_LE(held.most, static_cast<int>(window) + 1);
    // At least two at once, so the upper bounds above are tested against real overlap.
    EXPECT_GE(making.most, 2) << "the items are made side by side";
}

TEST(Ahead, DrainWaitsForWhatRunsAndDropsWhatWasNotTaken)
{
    constexpr std::size_t window = 3;
    asio::thread_pool pool(4);
    auto alive = std::make_shared<int>(0);
    std::atomic<std::size_t> started{0};
    Gauge making;
    auto run = [&]() -> Task<bool> {
        auto make = [&](std::size_t) -> Task<std::shared_ptr<int>> {
            ++started;
            auto job = run_on(pool.get_executor(), [&] {
                making.up();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                making.down();
            });
            co_await std::move(job);
            co_return alive;
        };
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        // Up to 1000 items may be made but only three are taken, so drain has to leave the rest
        // unmade or drop them.
        Ahead<std::shared_ptr<int>> ahead(executor, 2, window, 1000, make,
                                          [](std::exception_ptr) { return std::shared_ptr<int>(); });
        for (int i = 0; i < 3; ++i)
            (void)co_await ahead.take();
        co_await ahead.drain();
        EXPECT_EQ(making.now, 0) << "drain ends after the jobs it started";
        co_return true;
    };
    ASSERT_TRUE(wait_for(run()));
    // Back to one owner: every copy held by an untaken result was destroyed.
    EXPECT_EQ(alive.use_count(), 1) << "every result made and not taken is gone";
    // At most the three taken plus a window's worth were ever started.
    EXPECT_LE(started, 3 + window);
}

TEST(Ahead, ATaskThatThrowsGivesItsFailureInItsTurn)
{
    auto run = [&]() -> Task<std::string> {
        auto make = [](std::size_t i) -> Task<std::string> {
            if (i == 1)
                throw std::runtime_error("no memory");
            co_return std::to_string(i);
        };
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        Ahead<std::string> ahead(executor, 2, 4, 3, make,
                                 [](std::exception_ptr error) { return "failed: " + exception_text(error); });
        std::string seen;
        for (int i = 0; i < 3; ++i) {
            std::string next = co_await ahead.take();
            seen += next + ";";
        }
        co_await ahead.drain();
        co_return seen;
    };
    // Item 1's failure text arrives in its own turn, between items 0 and 2.
    EXPECT_EQ(wait_for(run()), "0;failed: no memory;2;");
}

}  // namespace
}  // namespace vellomar::commands

#include "commands/gallery/lookahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vellomar::commands::gallery {
namespace {

TEST(Lookahead, ResultsComeInOrderAndNoMoreThanTheWindowAreHeld) {
    constexpr std::size_t window = 2, count = 200;
    std::atomic<int> held{0}, most{0};
    std::atomic<int> made[count] = {};
    {
        Lookahead<std::size_t> ahead(8, window, count, [&](std::size_t i) {
            const int now = ++held;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
            ++made[i];
            return i;
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(ahead.take(), i);
            --held;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(made[i], 1) << i;
    // One more than the window: the count here drops just after an item is taken.
    EXPECT_LE(most, static_cast<int>(window) + 1);
}

TEST(Lookahead, ResultsNotTakenAreDroppedAndNothingStartsPastTheWindow) {
    constexpr std::size_t window = 3;
    auto alive = std::make_shared<int>(0);
    std::atomic<std::size_t> started{0};
    {
        Lookahead<std::shared_ptr<int>> ahead(4, window, 1000, [&](std::size_t) {
            ++started;
            return alive;
        });
        for (int i = 0; i < 3; ++i)
            ahead.take();
    }
    EXPECT_EQ(alive.use_count(), 1) << "every result made and not taken is gone";
    EXPECT_LE(started, 3 + window);
}

}  // namespace
}  // namespace vellomar::commands::gallery

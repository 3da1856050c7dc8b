#include "imaging/image.h"

#include <gtest/gtest.h>

namespace vellomar::imaging {
namespace {

struct FitCase {
    Size picture;
    Size box;
    Size expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.picture.width << " x " << c.picture.height << " in " << c.box.width << " x " << c.box.height;
}

class FitRule : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRule, FitsTheBoxKeepingTheAspect)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(fit_size(c.picture, c.box), c.expected)
        << c.picture.width << " x " << c.picture.height << " in " << c.box.width << " x " << c.box.height;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitRule,
    ::testing::Values(
        // Edge cases of the fit rule.
        FitCase{{4000, 3000}, thumbnail_box, {800, 600}}, FitCase{{3000, 2000}, thumbnail_box, {800, 533}},
        FitCase{{3000, 4000}, thumbnail_box, {600, 800}}, FitCase{{801, 800}, thumbnail_box, {800, 799}},
        FitCase{{400, 300}, thumbnail_box, {800, 600}}, FitCase{{1, 1}, thumbnail_box, {800, 800}},
        FitCase{{800, 800}, thumbnail_box, {800, 800}}, FitCase{{800, 600}, thumbnail_box, {800, 600}},
        FitCase{{4000, 10}, thumbnail_box, {800, 2}}, FitCase{{10, 4000}, thumbnail_box, {2, 800}},
        // Watermark boxes of the worked examples.
        FitCase{{1000, 500}, {200, 100}, {200, 100}}, FitCase{{1000, 333}, {200, 66}, {198, 66}},
        FitCase{{1000, 500}, {150, 75}, {150, 75}}, FitCase{{100, 1000}, {200, 2000}, {200, 2000}},
        // 3 × (800 ÷ 6) comes out at 400; 1 × 0.5 is a half and rounds up to 1.
        FitCase{{6, 3}, thumbnail_box, {800, 400}}, FitCase{{1600, 1}, thumbnail_box, {800, 1}},
        FitCase{{1000, 5}, {100, 100}, {100, 1}}, FitCase{{1000, 3}, {100, 100}, {100, 1}},
        // At least 1 pixel on each side.
        FitCase{{60000, 1}, thumbnail_box, {800, 1}}, FitCase{{1, 60000}, thumbnail_box, {1, 800}},
        // The longer side is exactly the box's; a square picture fills it.
        FitCase{{799, 799}, thumbnail_box, {800, 800}}, FitCase{{5000, 5000}, thumbnail_box, {800, 800}},
        FitCase{{2, 3}, thumbnail_box, {533, 800}}, FitCase{{3, 2}, thumbnail_box, {800, 533}},
        // "Same as the box" compares the sides, not the areas: 400 × 1600 has the box's area.
        FitCase{{400, 1600}, thumbnail_box, {200, 800}}),
    [](const ::testing::TestParamInfo<FitCase>& info) {
        const auto side = [](Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); };
        return std::to_string(info.index) + "_" + side(info.param.picture) + "_in_" + side(info.param.box);
    });

TEST(FitRule, HalfwayValuesRoundAwayFromZero)
{
    // 5 × (100 ÷ 1000) = 0.5 → at least 1; 25 × 0.1 = 2.5 → 3; 15 × 0.1 = 1.5 → 2.
    EXPECT_EQ(fit_size({1000, 25}, {100, 100}), (Size{100, 3}));
    EXPECT_EQ(fit_size({1000, 15}, {100, 100}), (Size{100, 2}));
}


}  // namespace
}  // namespace vellomar::imaging

/*
 * Checks where the 320 x 200 page lands in a window of a given size: each table row pairs a window
 * with the rectangle expected of pageRectFor, and the suite at the end runs every row as its own
 * named test.
 */
#include "backends/window/WindowLayout.h"

#include <gtest/gtest.h>

namespace pixmar::platform {
namespace {

struct LayoutCase {
    const char* name;
    int width;
    int height;
    // Left, top, width and height; an odd remainder is cut, as 1599 - 1280 = 319 gives a left edge
    // of 159.
    PageRect rect;
};

const LayoutCase LayoutCases[] = {
    {"InitialWindowFilled", 960, 600, {0, 0, 960, 600}},  // 3 x 3 pixels
    {"LetterboxedBothWays", 1000, 700, {20, 50, 960, 600}},
    {"TallWindowBarsAboveAndBelow", 640, 1000, {0, 300, 640, 400}},  // 2 x 2, limited by the width
    {"JustUnderFourThirds", 1599, 1200, {159, 200, 1280, 800}},      // 4 x 4
    {"FourThirdsFromItsSmallestSize", 1600, 1200, {0, 0, 1600, 1200}},  // 5 x 6 pixels
    {"FourThirdsInAWideWindow", 1920, 1200, {160, 0, 1600, 1200}},      // 4:3 kept over 6 x 6
    {"FourThirdsTwiceAsLarge", 3300, 2500, {50, 50, 3200, 2400}},       // 10 x 12
    {"PageSize", 320, 200, {0, 0, 320, 200}},
    {"SmallerThanThePageCutAtTheEdges", 200, 100, {-60, -50, 320, 200}},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, ScalesByWholeNumbersAndCentres) {
    EXPECT_EQ(pageRectFor(GetParam().width, GetParam().height), GetParam().rect);
}

// A row's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Windows, LayoutTest, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixmar::platform

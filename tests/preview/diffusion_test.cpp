// Error diffusion ("/e") on small rasters worked out by hand: u = v + e, the
// level of the nearest tone (0, 85, 170, 255 in pixmar; 0, 255 in
// pixmar-mono), q = (u - tone) / 8 truncated toward zero to (x+1, y),
// (x+2, y), (x-1, y+1), (x, y+1), (x+1, y+1) and (x, y+2) where they exist.
#include <gtest/gtest.h>

#include <vector>

#include "preview/Diffusion.h"

namespace pixmar {
namespace {

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;

TEST(Diffusion, NearestTone) {
    struct Case {
        LevelSet levels;
        int u, level;
    } cases[] = {
        {Four, -40, 0},   {Four, 42, 0},    {Four, 43, 1},    {Four, 127, 1},
        {Four, 128, 254}, {Four, 212, 254}, {Four, 213, 255}, {Four, 300, 255},
        {Two, -3, 0},     {Two, 127, 0},    {Two, 128, 255},  {Two, 258, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestLevel(c.levels, c.u), c.level) << c.u;
}

TEST(Diffusion, HandWorkedRasters) {
    struct Case {
        const char* what;
        LevelSet levels;
        int width, height;
        std::vector<std::uint8_t> greys, takesPart, levelsOut;
    } cases[] = {
        // One pixel: 100 is nearest 0; its error of 100 has nowhere to go.
        {"one pixel, no neighbour", Two, 1, 1, {100}, {1}, {0}},
        // 120: 0, q 15 to x1 and x2. x1: u 135, 255, err -120, q -15 to x2
        // (x3 is past the edge). x2: 120 + 15 - 15 = 120, 0.
        {"a row, the right edge", Two, 3, 1, {120, 120, 120}, {1, 1, 1}, {0, 255, 0}},
        // A flat 128 in pixmar, 4 x 2. Row 0: x0 u 128, 254 (170), err -42,
        // q -5; x1 u 123, 1 (85), err 38, q 4; x2 u 128 - 5 + 4 = 127, 1,
        // err 42, q 5; x3 u 128 + 4 + 5 = 137, 254, err -33, q -4. Row 1 gets
        // -5 + 4 = -1, -5 + 4 + 5 = 4, 4 + 5 - 4 = 5, 5 - 4 = 1: x0 u 127, 1,
        // q 5; x1 u 128 + 4 + 5 = 137, 254, q -4; x2 u 128 + 5 + 5 - 4 = 134,
        // 254, q -4; x3 u 128 + 1 - 4 - 4 = 121, 1. Mean tone 127.5.
        {"flat 128, four levels",
         Four,
         4,
         2,
         {128, 128, 128, 128, 128, 128, 128, 128},
         {1, 1, 1, 1, 1, 1, 1, 1},
         {254, 1, 1, 254, 1, 254, 254, 1}},
        // A ramp 0, 60, 120, 180, 240 in pixmar-mono: x0 0, err 0; x1 u 60, 0,
        // q 7 to x2, x3; x2 u 127, 0, q 15 to x3, x4; x3 u 180 + 7 + 15 =
        // 202, 255, err -53, q -6 to x4; x4 u 240 + 15 - 6 = 249, 255.
        {"a ramp", Two, 5, 1, {0, 60, 120, 180, 240}, {1, 1, 1, 1, 1}, {0, 0, 0, 255, 255}},
        // One dark pixel on white in pixmar: 30 is nearest 0, err 30, q 3 to
        // its right (258: over 255, still white, err 3, q 0), below and to the
        // left below (the left edge is missing there: (x-1, y+1) of x0); the
        // whites around it take 255 + 3 = 258, nearest 255.
        {"one dark pixel on white, the left edge",
         Four,
         3,
         3,
         {30, 255, 255, 255, 255, 255, 255, 255, 255},
         {1, 1, 1, 1, 1, 1, 1, 1, 1},
         {0, 255, 255, 255, 255, 255, 255, 255, 255}},
        // Negative u: 150 is white, err -105, q -13 to x1: 10 - 13 = -3,
        // nearest 0.
        {"negative u", Two, 2, 1, {150, 10}, {1, 1}, {255, 0}},
        // A pixel that takes no part keeps its value and passes no error on:
        // x0 120, 0, q 15 to x1 (lost) and x2: 135, 255.
        {"a pixel not written", Two, 3, 1, {120, 77, 120}, {1, 0, 1}, {0, 77, 255}},
        // A column and its bottom edge: (0, 0) u 100, 0, q 12 to (0, 1) and
        // (0, 2); (0, 1) u 110 + 12 = 122, 0, q 15 to (0, 2), nothing past
        // the bottom; (0, 2) u 110 + 12 + 15 = 137, 255.
        {"a column, the bottom edge", Two, 1, 3, {100, 110, 110}, {1, 1, 1}, {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(diffuseRaster(c.levels, c.greys, c.takesPart, c.width, c.height), c.levelsOut);
    }
}

TEST(Diffusion, TheScanWritesTheShiftedGrey) {
    EXPECT_EQ(diffusionGrey(100, 0), 100);
    EXPECT_EQ(diffusionGrey(100, -90), 190);
    EXPECT_EQ(diffusionGrey(200, -90), 255);  // limited to 255
    EXPECT_EQ(diffusionGrey(10, 20), 0);      // limited to 0
}

}  // namespace
}  // namespace pixmar

// Error diffusion ("/e") on small rasters worked out by hand: u = v + e, the
// level of the nearest tone (0, 85, 170, 255 in pixmar; 0, 255 in
// pixmar-mono), q = (u - tone) / 8 truncated toward zero to (x+1, y),
// (x+2, y), (x-1, y+1), (x, y+1), (x+1, y+1) and (x, y+2) where they exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "preview/CanvasSetup.h"
#include "preview/Diffusion.h"

namespace pixmar {
namespace {

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;

const char* pathName(DiffusionPath path) {
    switch (path) {
        case DiffusionPath::Scalar: return "scalar";
        case DiffusionPath::Avx2Lanes: return "AVX2 lanes";
    }
    return "?";
}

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
    for (const DiffusionPath path : diffusionPaths())
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << pathName(path));
            EXPECT_EQ(diffuseRaster(c.levels, c.greys, c.takesPart, c.width, c.height, path),
                      c.levelsOut);
        }
}

// The rule as it reads, pixel by pixel in raster order, the error of every
// pixel kept: what the diffusion, which runs several rows at once, must give.
std::vector<std::uint8_t> diffusedOneByOne(LevelSet levels, const std::vector<std::uint8_t>& greys,
                                           const std::vector<std::uint8_t>& takesPart, int width,
                                           int height) {
    auto toneOf = [](std::uint8_t level) {
        return level == 1 ? 85 : level == 254 ? 170 : level;  // 0 and 255 are their own tones
    };
    std::vector<int> error(greys.size(), 0);
    std::vector<std::uint8_t> out = greys;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(y * width + x);
            if (takesPart[at] == 0) continue;
            const int u = greys[at] + error[at];
            out[at] = nearestLevel(levels, u);
            const int q = (u - toneOf(out[at])) / 8;
            const int neighbours[6][2] = {{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}};
            for (const auto& [dx, dy] : neighbours)
                if (x + dx >= 0 && x + dx < width && y + dy < height)
                    error[static_cast<std::size_t>((y + dy) * width + x + dx)] += q;
        }
    return out;
}

// Greys of a photo's kind (a ramp with noise), the extremes that give the
// largest errors (0 and 255 in turn), and marks of taking part: all, none, a
// random half, and long runs as a short picture leaves them.
struct RandomRaster {
    std::vector<std::uint8_t> greys, takesPart;
    RandomRaster(std::mt19937& random, std::size_t count, int kind)
        : greys(count), takesPart(count) {
        std::uniform_int_distribution<int> byte(0, 255), noise(-40, 40);
        for (std::size_t i = 0; i < count; ++i) {
            const int ramp = static_cast<int>(i * 7 % 256) + noise(random);
            greys[i] = static_cast<std::uint8_t>(kind % 2 == 0 ? std::clamp(ramp, 0, 255)
                                                               : (byte(random) % 2) * 255);
            const bool takes = kind < 2 || (kind < 4 ? byte(random) % 2 == 1 : i % 97 < 60);
            takesPart[i] = static_cast<std::uint8_t>(takes);
        }
        if (kind == 6) std::fill(takesPart.begin(), takesPart.end(), std::uint8_t{0});
    }
};

TEST(Diffusion, SeveralRowsAtOnceGiveTheRowByRowResult) {
    std::mt19937 random(19);
    // Widths and heights about the edges of the rows run together (bands of
    // 3 rows pixel by pixel, of 16 in lanes, 16 steps copied at a time), and
    // the rasters of the schemes.
    const int sizes[][2] = {{1, 1},  {1, 7},   {2, 5},    {3, 3},    {4, 2},    {5, 4},  {6, 6},
                            {7, 8},  {9, 10},  {12, 11},  {13, 1},   {40, 2},   {5, 15}, {6, 16},
                            {7, 17}, {31, 13}, {17, 31},  {8, 32},   {9, 33},   {3, 64}, {11, 65},
                            {1, 97}, {80, 66}, {136, 64}, {160, 99}, {320, 198}};
    for (const DiffusionPath path : diffusionPaths())
        for (const LevelSet levels : {Four, Two})
            for (const auto& [width, height] : sizes)
                for (int kind = 0; kind < 7; ++kind) {
                    SCOPED_TRACE(testing::Message()
                                 << width << " x " << height << ", kind " << kind
                                 << (levels == Four ? ", pixmar, " : ", mono, ") << pathName(path));
                    const RandomRaster raster(random, static_cast<std::size_t>(width * height),
                                              kind);
                    ASSERT_EQ(
                        diffuseRaster(levels, raster.greys, raster.takesPart, width, height, path),
                        diffusedOneByOne(levels, raster.greys, raster.takesPart, width, height));
                }
}

struct QuietVideo final : platform::VideoSink {
    void modeChanged(platform::ScreenMode) override {}
    void textCleared() override {}
    void textWritten(int, int, std::uint8_t, std::uint8_t) override {}
    void textLineEnded(bool) override {}
};

// The page after the diffusion, as the rule reads: the raster read out, each
// written position by its own grey, the raster's written pixels over them, "/g".
std::vector<std::uint8_t> pageOneByOne(const RunContext& run, std::vector<std::uint8_t> page,
                                       const std::vector<std::uint8_t>& written) {
    const SizeScheme& s = run.scheme;
    const int width = 4 * s.digitsPerRow, height = s.rowsPerPlane;
    auto offsetOf = [&](int c, int r) {
        return static_cast<std::uint16_t>(1 + c * s.columnStep + 320 * (1 + r * s.rowStep));
    };
    auto shown = [&](std::uint8_t level) {
        return run.options.swapDarkest && level < 2 ? static_cast<std::uint8_t>(1 - level) : level;
    };
    std::vector<std::uint8_t> greys, takesPart;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            greys.push_back(page[offsetOf(c, r)]);
            takesPart.push_back(written[offsetOf(c, r)]);
        }
    const std::vector<std::uint8_t> levels =
        diffusedOneByOne(run.levelSet, greys, takesPart, width, height);
    for (std::size_t offset = 0; offset < page.size(); ++offset)
        if (written[offset] != 0) page[offset] = shown(nearestLevel(run.levelSet, page[offset]));
    for (int r = 0, at = 0; r < height; ++r)
        for (int c = 0; c < width; ++c, ++at)
            if (takesPart[static_cast<std::size_t>(at)] != 0)
                page[offsetOf(c, r)] = shown(levels[static_cast<std::size_t>(at)]);
    return page;
}

TEST(Diffusion, ThePageAfterTheDiffusion) {
    std::mt19937 random(48);
    std::uniform_int_distribution<int> byte(0, 255);
    // The five schemes, and two rasters that do not lie on the page in rows
    // apart: rows that overlap, and a raster that wraps past offset 65,535.
    std::vector<SizeScheme> schemes;
    for (int n = 1; n <= 5; ++n) schemes.push_back(chooseSizeScheme(n));
    SizeScheme overlapping = chooseSizeScheme(2);
    overlapping.rowStep = 1;
    overlapping.rowsPerPlane = 70;
    overlapping.digitsPerRow = 50;  // 200 pixels 2 apart: a row reaches into the next
    SizeScheme wrapping = chooseSizeScheme(4);
    wrapping.rowsPerPlane = 210;
    schemes.push_back(overlapping);
    schemes.push_back(wrapping);
    for (const LevelSet levels : {Four, Two})
        for (const bool swapDarkest : {false, true})
            for (std::size_t n = 0; n < schemes.size(); ++n)
                for (const bool allWritten : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "scheme " << n + 1 << (levels == Four ? ", pixmar" : ", mono")
                                 << (swapDarkest ? ", /g" : "")
                                 << (allWritten ? ", 0..63,999 written" : ", some written"));
                    RunContext run;
                    run.scheme = schemes[n];
                    run.levelSet = levels;
                    run.options.swapDarkest = swapDarkest;
                    std::vector<std::uint8_t> page(platform::PageSize), written(platform::PageSize);
                    for (std::size_t i = 0; i < page.size(); ++i) {
                        page[i] = static_cast<std::uint8_t>(byte(random));
                        written[i] = allWritten ? static_cast<std::uint8_t>(i < 64000)
                                                : static_cast<std::uint8_t>(i / 500 % 3 != 1 &&
                                                                            byte(random) > 20);
                    }
                    QuietVideo sink;
                    platform::Video video(sink);
                    const std::vector<std::uint8_t> expected = pageOneByOne(run, page, written);
                    for (const DiffusionPath path : diffusionPaths()) {
                        SCOPED_TRACE(pathName(path));
                        std::copy(page.begin(), page.end(), video.canvas().page.begin());
                        diffuseOntoLevels(run, written, video, path);
                        const std::vector<std::uint8_t> after(video.canvas().page.begin(),
                                                              video.canvas().page.end());
                        ASSERT_EQ(after, expected);
                    }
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

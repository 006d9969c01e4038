// The dithered level step ("/d"): the level a grey level gets in a given cell
// of the 4 x 4 matrix, which cell a page offset falls in for each size scheme,
// and how the step sits among the other options of the level mapping.
#include <gtest/gtest.h>

#include "base/RunContext.h"
#include "preview/CanvasSetup.h"
#include "preview/Dither.h"
#include "preview/LevelMapping.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::TestPlatform;

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;

constexpr std::int32_t page(int x, int y) { return 320 * y + x; }

// Scheme 3 (2 x 2 cells): page (1, 1) is the grid's first sample, matrix
// entry 0; page (1, 7) is grid row 3, cell (0, 3), entry 15; page (3, 1) is
// cell (1, 0), entry 8; page (3, 7) is cell (1, 3), entry 7.
constexpr std::int32_t Entry0 = page(1, 1);
constexpr std::int32_t Entry15 = page(1, 7);
constexpr std::int32_t Entry8 = page(3, 1);
constexpr std::int32_t Entry7 = page(3, 7);

TEST(Dither, ToneBetweenTwoLevels) {
    // {lower level, upper level, v - lower tone, upper tone - lower tone}.
    struct Case {
        LevelSet levels;
        int grey, offset;
        DitherTone tone;
    } cases[] = {
        {Four, 0, 0, {0, 1, 0, 85}},
        {Four, 1, 0, {0, 1, 1, 85}},
        {Four, 84, 0, {0, 1, 84, 85}},
        {Four, 85, 0, {1, 254, 0, 85}},  // the next span
        {Four, 86, 0, {1, 254, 1, 85}},
        {Four, 169, 0, {1, 254, 84, 85}},
        {Four, 170, 0, {254, 255, 0, 85}},
        {Four, 171, 0, {254, 255, 1, 85}},
        {Four, 254, 0, {254, 255, 84, 85}},
        {Four, 255, 0, {254, 255, 85, 85}},    // white stays in the last span
        {Four, 0, -90, {1, 254, 5, 85}},       // v 90
        {Four, 200, -90, {254, 255, 85, 85}},  // v 290, limited to 255
        {Four, 10, 20, {0, 1, 0, 85}},         // v -10, limited to 0
        {Four, 190, 20, {254, 255, 0, 85}},    // v 170
        {Two, 0, 0, {0, 255, 0, 255}},
        {Two, 1, 0, {0, 255, 1, 255}},
        {Two, 85, 0, {0, 255, 85, 255}},  // one span, whatever the tones of pixmar
        {Two, 254, 0, {0, 255, 254, 255}},
        {Two, 255, 0, {0, 255, 255, 255}},
        {Two, 0, -90, {0, 255, 90, 255}},     // v 90
        {Two, 200, -90, {0, 255, 255, 255}},  // v 290, limited to 255
        {Two, 10, 20, {0, 255, 0, 255}},      // v -10, limited to 0
        {Two, 255, 20, {0, 255, 235, 255}},   // v 235
    };
    for (const auto& c : cases) {
        const DitherTone got = ditherTone(c.levels, static_cast<std::int16_t>(c.grey),
                                          static_cast<std::int16_t>(c.offset));
        EXPECT_EQ(got, c.tone) << (c.levels == Four ? "pixmar" : "pixmar-mono") << " grey "
                               << c.grey << " offset " << c.offset << ": " << got.lower << "/"
                               << got.upper << " " << got.above << " of " << got.span;
    }
}

// How many of the 16 entries show the upper level: the entries B with
// (2B + 1) x span < 32 x (v - lo), that is the odd numbers o = 2B + 1 up to 31
// below 32 (v - lo) / span. The tones listed are those where a cut at the
// sixteenths' lower ends, (v - lo) x 16 / span truncated, gave one entry less.
TEST(Dither, EachEntryStandsForTheMiddleOfItsSixteenth) {
    struct Case {
        LevelSet levels;
        int grey, shown;
    } cases[] = {
        {Four, 2, 0},     // 64 / 85 = 0.75: no odd number below it
        {Four, 3, 1},     // 96 / 85 = 1.13: o 1 (the lower-end cut gave 48 / 85, 0)
        {Four, 42, 8},    // 1344 / 85 = 15.8: o 1 .. 15 (7)
        {Four, 78, 15},   // 2496 / 85 = 29.4: o 1 .. 29 (14)
        {Four, 82, 15},   // 2624 / 85 = 30.9: o 1 .. 29 (15, the same)
        {Four, 83, 16},   // 2656 / 85 = 31.2: o 1 .. 31, dark grey everywhere (15)
        {Four, 84, 16},   // (15)
        {Four, 88, 1},    // v - lo 3 above the tone of 1 (0)
        {Four, 168, 16},  // 83 above 85: light grey everywhere (15)
        {Four, 200, 6},   // 30: 960 / 85 = 11.3, o 1 .. 11 (5)
        {Four, 254, 16},  // 84: white everywhere (15)
        {Two, 7, 0},      // 224 / 255 = 0.88
        {Two, 8, 1},      // 256 / 255 = 1.004 (0)
        {Two, 15, 1},     // 480 / 255 = 1.9 (0)
        {Two, 127, 8},    // 4064 / 255 = 15.9 (7)
        {Two, 128, 8},    // 4096 / 255 = 16.06 (8, the same)
        {Two, 200, 13},   // 6400 / 255 = 25.1 (12)
        {Two, 247, 15},   // 7904 / 255 = 30.996: o 1 .. 29 (15, the same)
        {Two, 248, 16},   // 7936 / 255 = 31.1: white everywhere (15)
        {Two, 254, 16},   // (15)
    };
    for (const auto& c : cases) {
        const DitherTone tone = ditherTone(c.levels, static_cast<std::int16_t>(c.grey), 0);
        int shown = 0;
        for (int entry = 0; entry < 16; ++entry) {
            const bool upper = showsUpper(tone, entry);
            // The entries that show it are 0 .. shown - 1, none above.
            EXPECT_EQ(upper, entry < c.shown) << c.grey << " entry " << entry;
            shown += upper;
        }
        EXPECT_EQ(shown, c.shown) << (c.levels == Four ? "pixmar" : "pixmar-mono") << " grey "
                                  << c.grey;
        // The scan's tables are filled from the count alone.
        EXPECT_EQ(upperEntries(tone), c.shown) << c.grey;
    }
}

TEST(Dither, LevelOfAGreyInACell) {
    // Tones 0, 85, 170, 255 for 0, 1, 254, 255; 0 and 255 for pixmar-mono.
    // The upper level where (v - lower tone) x 32 > (2B + 1) x span, B the
    // entry: with span 85, v - lo at least 3 for entry 0, 40 for 7, 46 for 8,
    // 83 for 15; with span 255 at least 8, 120, 136 and 248.
    struct Case {
        LevelSet levels;
        int grey, offset;
        std::int32_t at;
        int level;
    } cases[] = {
        {Four, 0, 0, Entry0, 0},  // nothing above the lower tone: never the upper level
        {Four, 0, 0, Entry15, 0},
        {Four, 2, 0, Entry0, 0},  // 64 is not above 85
        {Four, 3, 0, Entry0, 1},  // 96 > 85
        {Four, 6, 0, Entry0, 1},
        {Four, 6, 0, Entry8, 0},
        {Four, 82, 0, Entry0, 1},
        {Four, 82, 0, Entry15, 0},  // 2624 is not above 31 x 85 = 2635
        {Four, 83, 0, Entry15, 1},  // 2656: just below the tone of 1, 1 everywhere
        {Four, 85, 0, Entry0, 1},   // the tone of 1: 1 everywhere
        {Four, 85, 0, Entry15, 1},
        {Four, 86, 0, Entry0, 1},     // just above: 32 is not above 85, still 1
        {Four, 128, 0, Entry7, 254},  // 43 x 32 = 1376 > 15 x 85 = 1275
        {Four, 128, 0, Entry8, 1},    // 1376 is not above 17 x 85 = 1445
        {Four, 167, 0, Entry15, 1},   // 82 above 85
        {Four, 168, 0, Entry15, 254},
        {Four, 170, 0, Entry0, 254},  // the tone of 254
        {Four, 170, 0, Entry15, 254},
        {Four, 171, 0, Entry0, 254},
        {Four, 200, 0, Entry0, 255},   // 30 x 32 = 960 > 85
        {Four, 200, 0, Entry7, 254},   // 960 is not above 1275
        {Four, 254, 0, Entry15, 255},  // 84 above 170: white everywhere
        {Four, 255, 0, Entry15, 255},
        {Two, 0, 0, Entry0, 0},
        {Two, 7, 0, Entry0, 0},    // 224 is not above 255
        {Two, 8, 0, Entry0, 255},  // 256 > 255
        {Two, 16, 0, Entry8, 0},
        {Two, 85, 0, Entry0, 255},   // no level at 85 here
        {Two, 85, 0, Entry7, 0},     // 2720 is not above 15 x 255 = 3825
        {Two, 128, 0, Entry7, 255},  // 4096 > 3825
        {Two, 128, 0, Entry8, 0},    // 4096 is not above 17 x 255 = 4335
        {Two, 170, 0, Entry8, 255},
        {Two, 247, 0, Entry15, 0},    // 7904 is not above 31 x 255 = 7905
        {Two, 248, 0, Entry15, 255},  // 7936: white everywhere
        {Two, 255, 0, Entry15, 255},
        // Offset -90 ("/a-3") brightens: v = grey + 90, limited to 255.
        {Four, 0, -90, Entry0, 254},  // v 90: 5 above the tone of 1, 160 > 85
        {Four, 0, -90, Entry8, 1},
        {Four, 100, -90, Entry0, 255},  // v 190: 20 above 170
        {Four, 100, -90, Entry15, 254},
        {Four, 170, -90, Entry15, 255},  // v 260, limited to 255
        {Two, 0, -90, Entry0, 255},      // v 90
        {Two, 0, -90, Entry8, 0},
        {Two, 100, -90, Entry8, 255},  // v 190
        {Two, 100, -90, Entry15, 0},
        {Two, 255, -90, Entry15, 255},
        // Offset +20 ("/a4") darkens: v = grey - 20, limited to 0.
        {Four, 10, 20, Entry0, 0},  // v -10, limited to 0
        {Four, 20, 20, Entry0, 0},
        {Four, 105, 20, Entry0, 1},  // v 85, the tone of 1
        {Four, 105, 20, Entry15, 1},
        {Four, 255, 20, Entry0, 255},  // v 235: 65 above 170
        {Four, 255, 20, Entry15, 254},
        {Two, 255, 20, Entry0, 255},  // v 235
        {Two, 255, 20, Entry15, 0},
        {Two, 20, 20, Entry0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ditherLevel(c.levels, static_cast<std::int16_t>(c.grey),
                              static_cast<std::int16_t>(c.offset), c.at, 2, 2),
                  c.level)
            << (c.levels == Four ? "pixmar" : "pixmar-mono") << " grey " << c.grey << " offset "
            << c.offset << " at " << c.at;
}

// Every tone and offset gives 0 or 255 in pixmar-mono, never the middle level
// that the adjustment phase would turn into its pattern; pixmar gives only
// its four levels. A grey at a level's tone gives that level in all 16 cells.
TEST(Dither, OnlyFinalLevelsAndTheTonesThemselvesEverywhere) {
    for (int offset : {-90, 0, 20})
        for (int grey = 0; grey < 256; ++grey)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const std::int32_t at = page(1 + i, 1 + j);
                    const auto g = static_cast<std::int16_t>(grey);
                    const auto o = static_cast<std::int16_t>(offset);
                    const int four = ditherLevel(Four, g, o, at, 1, 1);
                    const int two = ditherLevel(Two, g, o, at, 1, 1);
                    ASSERT_TRUE(four == 0 || four == 1 || four == 254 || four == 255) << grey;
                    ASSERT_TRUE(two == 0 || two == 255) << grey;
                }
    struct Tone {
        LevelSet levels;
        int grey, level;
    } tones[] = {{Four, 0, 0},     {Four, 85, 1}, {Four, 170, 254},
                 {Four, 255, 255}, {Two, 0, 0},   {Two, 255, 255}};
    for (const auto& t : tones)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(ditherLevel(t.levels, static_cast<std::int16_t>(t.grey), 0,
                                      page(1 + i, 1 + j), 1, 1),
                          t.level)
                    << t.grey << " in cell " << i << "," << j;
}

TEST(Dither, CellOfAPageOffsetOnTheOutputRaster) {
    // q = (offset - 321) modulo 65,536; i = (q mod 320) / columnStep mod 4,
    // j = (q / 320) / rowStep mod 4.
    struct Case {
        const char* what;
        std::int32_t offset;
        std::int16_t columnStep, rowStep;
        DitherCell cell;
    } cases[] = {
        // Scheme 1, 4 x 3 pixels a sample.
        {"s1 first sample", page(1, 1), 4, 3, {0, 0}},
        {"s1 same cell", page(4, 3), 4, 3, {0, 0}},
        {"s1 next column", page(5, 1), 4, 3, {1, 0}},
        {"s1 fifth column", page(17, 1), 4, 3, {0, 0}},  // 16 / 4 = 4, mod 4
        {"s1 next row", page(1, 4), 4, 3, {0, 1}},
        {"s1 last sample", page(317, 199), 4, 3, {3, 2}},  // 316 / 4 = 79, 198 / 3 = 66
        // Scheme 2, 2 x 3.
        {"s2 first", page(2, 1), 2, 3, {0, 0}},
        {"s2 next column", page(3, 1), 2, 3, {1, 0}},
        {"s2 last column", page(319, 1), 2, 3, {3, 0}},  // 318 / 2 = 159
        {"s2 third row", page(1, 7), 2, 3, {0, 2}},
        // Scheme 3, 2 x 2.
        {"s3 same cell", page(2, 2), 2, 2, {0, 0}},
        {"s3 diagonal", page(3, 3), 2, 2, {1, 1}},
        {"s3 last", page(319, 199), 2, 2, {3, 3}},  // 159, 99
        // Scheme 4, every pixel: its last grid column reads column 0 of the
        // next row, and that lands in its own place, column 319 of its row.
        {"s4 first", page(1, 1), 1, 1, {0, 0}},
        {"s4 second", page(2, 1), 1, 1, {1, 0}},
        {"s4 fifth", page(5, 1), 1, 1, {0, 0}},
        {"s4 next row", page(1, 2), 1, 1, {0, 1}},
        {"s4 grid column 319 of row 3", page(0, 5), 1, 1, {3, 3}},  // q 1279: 319, 3
        // Offsets past 64,000: the page wraps at 65,536.
        {"last step of a 320 x 200 scan", 64320, 1, 1, {3, 3}},  // q 63999: 319, 199
        {"first byte past the page", 64000, 1, 1, {3, 2}},       // q 63679: 319, 198
        {"last byte of the page", 65535, 1, 1, {2, 3}},          // q 65214: 254, 203
        {"last byte of the page, s3", 65535, 2, 2, {3, 1}},      // 127, 101
        {"wrapped once", 65536 + 321, 1, 1, {0, 0}},             // q 0
        {"end of a 640-wide scan", 128256, 1, 1, {3, 2}},        // q 62399: 319, 194
        {"end of a 640-wide scan, s3", 128256, 2, 2, {3, 1}},    // 159, 97
        {"largest offset", 2147483647, 1, 1, {2, 3}},            // as 65535
        // Offsets below 0.
        {"offset 0", 0, 1, 1, {3, 3}},                       // q 65215: 255, 203
        {"offset -1", -1, 1, 1, {2, 3}},                     // q 65214, as 65535
        {"offset -5, s1", -5, 4, 3, {2, 3}},                 // q 65210: 250 / 4 = 62, 203 / 3 = 67
        {"smallest offset", -2147483647 - 1, 1, 1, {3, 3}},  // a multiple of 65,536: as 0
        // A step of 0 (no scheme has one) divides to 0.
        {"no steps", page(7, 9), 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        const DitherCell got = ditherCell(c.offset, c.columnStep, c.rowStep);
        EXPECT_EQ(got, c.cell) << c.what << ": " << got.i << "," << got.j;
    }
}

// The scan's grid of matrix entries, looked up at one place or walked down the
// page one grid row at a time, gives the entry of ditherCell at every offset of
// the 16-bit page, in every scheme; a walk crosses grid rows and the wrap from
// offset 0 to 65,535 (q 65,215 to 65,214 and q 0 to 65,535). Along a row the
// entries are those of the row's matrix row, cell by cell of the grid's cell
// width, which the scan relies on to make whole periods of four cells with
// their levels picked once.
TEST(Dither, TheScansGridIsTheCellsEntry) {
    const std::int16_t steps[][2] = {{4, 3}, {2, 3}, {2, 2}, {1, 1}};
    for (const auto& step : steps) {
        const DitherGrid grid(step[0], step[1]);
        auto expected = [&](std::int32_t offset) {
            const DitherCell cell = ditherCell(offset, step[0], step[1]);
            return BayerMatrix[cell.j][cell.i];
        };
        for (std::int32_t offset = -65536; offset < 65536 + 400; ++offset)
            ASSERT_EQ(grid.entryAt(offset), expected(offset)) << offset << " s" << step[0];
        for (std::int32_t start : {64320, 1000, 640, 321, 5}) {
            std::int32_t offset = start;
            while (offset > start - 2000) {
                const DitherGrid::Row row = grid.rowAt(offset);
                ASSERT_EQ(row.matrixRow, ditherCell(offset, step[0], step[1]).j) << offset;
                for (std::int64_t column = row.column; column >= 0; --column, --offset) {
                    const auto entry = (*row.entries)[static_cast<std::size_t>(column)];
                    ASSERT_EQ(entry, expected(offset))
                        << "walk from " << start << " at " << offset << " s" << step[0];
                    ASSERT_EQ(entry, BayerMatrix[row.matrixRow][column / grid.cellWidth() % 4])
                        << offset << " s" << step[0];
                }
            }
        }
        ASSERT_EQ(grid.cellWidth(), step[0]);
    }
    // A step of 0 puts every column in cell 0.
    const DitherGrid flat(0, 1);
    EXPECT_EQ(flat.cellWidth(), 0);
    for (std::int32_t offset = 321; offset < 321 + 320; ++offset)
        ASSERT_EQ(flat.entryAt(offset), BayerMatrix[0][0]) << offset;
}

// All page pixels of one sampling cell get the level of the cell's sample.
TEST(Dither, TheWholeSamplingCellShowsItsSamplesLevel) {
    struct Scheme {
        int number, columnStep, rowStep;
    } schemes[] = {{1, 4, 3}, {2, 2, 3}, {3, 2, 2}};
    for (const auto& s : schemes) {
        const SizeScheme scheme = chooseSizeScheme(s.number);
        for (int grey : {6, 42, 128, 200}) {
            for (int y = 1; y + s.rowStep <= 199; y += s.rowStep)
                for (int x = 1; x + s.columnStep <= 320; x += s.columnStep) {
                    const auto g = static_cast<std::int16_t>(grey);
                    const int sample =
                        ditherLevel(Four, g, 0, page(x, y), scheme.columnStep, scheme.rowStep);
                    for (int dy = 0; dy < s.rowStep; ++dy)
                        for (int dx = 0; dx < s.columnStep; ++dx)
                            ASSERT_EQ(ditherLevel(Four, g, 0, page(x + dx, y + dy),
                                                  scheme.columnStep, scheme.rowStep),
                                      sample)
                                << "scheme " << s.number << " grey " << grey << " at " << x + dx
                                << "," << y + dy;
                }
        }
    }
}

Options optionsOf(const std::string& words) {
    return readOptions(commandLineFromText(" photo " + words).tail);
}

// "/d" replaces the level step of "/c": its offset comes from the offset
// options, "/g" and "/t" follow it as they follow the thresholds.
TEST(Dither, InTheLevelMapping) {
    const SizeScheme scheme3 = chooseSizeScheme(3);
    struct Case {
        LevelSet levels;
        const char* words;
        int grey;
        std::int32_t at;
        int drawn;
        bool thickened;
    } cases[] = {
        {Four, "/d", 39, Entry0, 1, false},  // 39 x 32 = 1248 > 85
        {Four, "/d", 39, Entry7, 0, false},  // 1248 is not above 15 x 85 = 1275
        {Four, "/c /a /d", 39, Entry0, 1, false},
        {Four, "/c /a", 39, Entry0, 0, false},     // the thresholds without "/d"
        {Four, "/d /a-3", 0, Entry8, 1, false},    // offset -90: v 90, 5 above the tone of 1
        {Four, "/d /a4", 105, Entry15, 1, false},  // offset +20: v 85
        {Four, "/d /a4", 102, Entry15, 0, false},  // v 82: 2624 is not above 31 x 85
        {Four, "/d /g", 39, Entry0, 0, false},     // 1 exchanged for 0
        {Four, "/d /g", 39, Entry7, 1, false},
        {Four, "/d /t", 39, Entry7, 0, true},
        {Four, "/d /t", 39, Entry0, 1, false},
        {Four, "/d /g /t", 39, Entry0, 0, true},  // dithered 1, exchanged to 0, thickened
        {Four, "/d /g /t", 39, Entry7, 1, false},
        {Four, "/d /g /t", 128, Entry7, 254, false},
        {Two, "/d", 128, Entry7, 255, false},
        {Two, "/d /t", 128, Entry8, 0, true},
        {Two, "/d /g /t", 128, Entry8, 1, false},  // 0 exchanged for 1: the pattern, later
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.words << " grey " << c.grey << " at " << c.at);
        TestPlatform t;
        t.video().canvas().page.fill(77);
        const Options o = optionsOf(c.words);
        const std::int16_t drawn =
            shapeStepValue(c.levels, o, 77, static_cast<std::int16_t>(c.grey), c.at, scheme3);
        thickenBlack(o, drawn, c.at, t.video());
        EXPECT_EQ(drawn, c.drawn);
        const std::uint8_t near = c.thickened ? 0 : 77;
        EXPECT_EQ(t.canvas().peek(c.at - 320), near);
        EXPECT_EQ(t.canvas().peek(c.at - 1), near);
        EXPECT_EQ(t.canvas().peek(c.at - 321), near);
    }

    // The cell follows the scheme's steps: page (3, 1) is cell (1, 0), entry
    // 8, in scheme 3 and cell (0, 0), entry 0, in scheme 1.
    EXPECT_EQ(shapeStepValue(Four, optionsOf("/d"), 77, 6, page(3, 1), scheme3), 0);
    EXPECT_EQ(shapeStepValue(Four, optionsOf("/d"), 77, 6, page(3, 1), chooseSizeScheme(1)), 1);
}

}  // namespace
}  // namespace pixmar

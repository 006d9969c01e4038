// Brightness from the picture's palette ("/s", "/c") and what the scan draws
// for it: thresholds and their offsets, grey bands, the "/g" exchange and the
// "/t" thickening.
#include <gtest/gtest.h>

#include "BmpWriter.h"
#include "base/RunContext.h"
#include "bmp/BmpReader.h"
#include "bmp/PaletteGrey.h"
#include "bmp/PictureScan.h"
#include "preview/CanvasSetup.h"
#include "preview/LevelMapping.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "support/OpenForScan.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::FileOp;
using testing::TestPlatform;

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;
constexpr std::uint8_t Untouched = 251;
// Where a step lands matters only under "/d"; these tests of the other options
// give every step this place.
constexpr std::int32_t AnyOffset = 5000;
const SizeScheme AnyScheme = chooseSizeScheme(3);

Options optionsOf(const std::string& words) {
    return readOptions(commandLineFromText(" photo " + words).tail);
}

TEST(LevelMapping, ThresholdOffsetByOptionTheLowestInTheListWinning) {
    struct Case {
        const char* words;
        std::int16_t offset;
    } cases[] = {
        {"/c", 0},        {"/c /a", 0},       {"/a-3", -90}, {"/a-2", -70},
        {"/a-1", -50},    {"/a0", -30},  // not 0: no option gives 0
        {"/a1", -20},     {"/a2", -10},       {"/a3", 10},   {"/a4", 20},
        {"/a4 /a-3", 20}, {"/a-3 /a4", 20},  // asked in the list's order, not the tail's
        {"/a2 /a1", -10}, {"/a-1 /a-2", -50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thresholdOffsetOf(commandLineFromText(std::string(" photo ") + c.words).tail),
                  c.offset)
            << c.words;
}

// Each threshold is base + offset, and a grey level is above it only when
// strictly greater: g = threshold keeps the lower level, threshold + 1 gets
// the higher one. Bases 70 / 100 / 150 (values 1 / 254 / 255) with four
// levels, 100 / 150 (values 1 / 255) with two.
TEST(LevelMapping, ThresholdBoundariesForEveryOffsetOptionInBothBuilds) {
    struct Case {
        const char* option;
        int four[3];  // thresholds of 1, 254, 255
        int two[2];   // thresholds of 1, 255
    } cases[] = {
        {"/a", {70, 100, 150}, {100, 150}},  {"/a-3", {-20, 10, 60}, {10, 60}},
        {"/a-2", {0, 30, 80}, {30, 80}},     {"/a-1", {20, 50, 100}, {50, 100}},
        {"/a0", {40, 70, 120}, {70, 120}},   {"/a1", {50, 80, 130}, {80, 130}},
        {"/a2", {60, 90, 140}, {90, 140}},   {"/a3", {80, 110, 160}, {110, 160}},
        {"/a4", {90, 120, 170}, {120, 170}},
    };
    auto levelOf = [&](LevelSet levels, const Options& o, int grey) {
        return shapeStepValue(levels, o, 77, static_cast<std::int16_t>(grey), AnyOffset, AnyScheme);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const Options o = optionsOf(std::string("/c ") + c.option);
        const std::int16_t four[] = {0, 1, 254, 255}, two[] = {0, 1, 255};
        for (int i = 0; i < 3; ++i) {
            if (c.four[i] >= 0) {
                EXPECT_EQ(levelOf(Four, o, c.four[i]), four[i]) << "grey " << c.four[i];
            }
            EXPECT_EQ(levelOf(Four, o, c.four[i] + 1), four[i + 1]) << "grey " << c.four[i] + 1;
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(levelOf(Two, o, c.two[i]), two[i]) << "grey " << c.two[i];
            EXPECT_EQ(levelOf(Two, o, c.two[i] + 1), two[i + 1]) << "grey " << c.two[i] + 1;
        }
        EXPECT_EQ(levelOf(Four, o, 255), 255);
        EXPECT_EQ(levelOf(Two, o, 255), 255);
    }
    // "/a-3": 0 is already above -20, so the level step never gives 0.
    EXPECT_EQ(levelOf(Four, optionsOf("/c /a-3"), 0), 1);
    EXPECT_EQ(levelOf(Two, optionsOf("/c /a"), 120), 1);
}

TEST(LevelMapping, BandsWithoutAAndNoLevelStepWithoutC) {
    struct Case {
        const char* words;
        std::int16_t stepValue, grey, drawn;
    } cases[] = {
        {"/c", 77, 255, 25},
        {"/c", 77, 9, 0},
        {"/c", 77, 10, 1},
        {"/c", 77, 0, 0},
        {"/c", 77, 149, 14},
        // "/a" (and its offsets) without "/c": the value passes as it is.
        {"/a", 123, 255, 123},
        {"/a-3", 7, 0, 7},
        {"/s /a", 3, 200, 3},
    };
    for (LevelSet levels : {Four, Two})
        for (const auto& c : cases)
            EXPECT_EQ(shapeStepValue(levels, optionsOf(c.words), c.stepValue, c.grey, AnyOffset,
                                     AnyScheme),
                      c.drawn)
                << c.words << " grey " << c.grey;
}

// "/g" comes before "/t": a 1 turned into 0 is thickened, a 0 turned into 1
// is not. The thickening writes 0 above (-320), to the left (-1) and above-left
// (-321) of the step's offset; never the step's own offset.
TEST(LevelMapping, ExchangeThenThickening) {
    struct Case {
        LevelSet levels;
        const char* words;
        std::int16_t stepValue, grey, drawn;
        bool thickened;
    } cases[] = {
        {Four, "/g", 1, 0, 0, false},
        {Four, "/g", 0, 0, 1, false},
        {Four, "/g", 254, 0, 254, false},
        {Four, "/g", 255, 0, 255, false},
        {Four, "/g", 7, 0, 7, false},
        {Four, "/t", 0, 0, 0, true},
        {Four, "/t", 1, 0, 1, false},
        {Four, "/g /t", 1, 0, 0, true},
        {Four, "/g /t", 0, 0, 1, false},
        {Four, "/c /a /g /t", 9, 71, 0, true},   // 71 -> 1 -> 0
        {Four, "/c /a /g /t", 9, 70, 1, false},  // 70 -> 0 -> 1
        {Four, "/c /g /t", 9, 15, 0, true},      // band 1 -> 0
        {Two, "/c /a /g /t", 9, 120, 0, true},
        {Two, "/c /a /t", 9, 100, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TestPlatform t;
        t.video().canvas().page.fill(Untouched);
        const Options o = optionsOf(c.words);
        const std::int16_t drawn =
            shapeStepValue(c.levels, o, c.stepValue, c.grey, AnyOffset, AnyScheme);
        thickenBlack(o, drawn, 5000, t.video());
        EXPECT_EQ(drawn, c.drawn);
        const std::uint8_t near = c.thickened ? 0 : Untouched;
        EXPECT_EQ(t.canvas().peek(4680), near);
        EXPECT_EQ(t.canvas().peek(4999), near);
        EXPECT_EQ(t.canvas().peek(4679), near);
        EXPECT_EQ(t.canvas().peek(5000), Untouched);
    }
}

TEST(LevelMapping, ThickeningWrapsAroundThePage) {
    struct Case {
        std::int32_t offset;
        std::uint16_t above, left, aboveLeft;
    } cases[] = {
        {5, 65221, 4, 65220},  // 5 - 320, 5 - 1, 5 - 321 modulo 65536
        {640, 320, 639, 319},  // (0, 2): its left neighbour is the end of row 1
        {0, 65216, 65535, 65215},
    };
    for (const auto& c : cases) {
        TestPlatform t;
        t.video().canvas().page.fill(Untouched);
        thickenBlack(optionsOf("/t"), 0, c.offset, t.video());
        int written = 0;
        for (std::int64_t o = 0; o < 65536; ++o) written += t.canvas().peek(o) == 0;
        EXPECT_EQ(written, 3) << c.offset;
        EXPECT_EQ(t.canvas().peek(c.above), 0) << c.offset;
        EXPECT_EQ(t.canvas().peek(c.left), 0) << c.offset;
        EXPECT_EQ(t.canvas().peek(c.aboveLeft), 0) << c.offset;
    }
}

// A picture file with a palette chosen for the grey options. Entry k starts at
// byte 54 + 4k: blue, green, red, reserved.
std::vector<std::uint8_t> paletteFile() {
    tools::BmpPicture p = tools::makePicture(320, 1, [](int, int) { return std::uint8_t{0}; });
    auto set = [&](int k, int b, int g, int r) {
        p.palette[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(b),
                                                  static_cast<std::uint8_t>(g),
                                                  static_cast<std::uint8_t>(r)};
    };
    set(5, 200, 0, 1);  // (200 + 0 + 1) / 3 = 67, the entry "/s /c" reads for class 5
    set(10, 255, 255, 255);
    set(11, 30, 60, 90);
    set(12, 10, 20, 31);
    set(13, 49, 49, 49);
    set(14, 50, 50, 50);
    set(15, 249, 249, 249);
    set(16, 250, 250, 250);
    set(17, 0, 0, 150);
    auto bytes = tools::encodeBmp(p);
    bytes[54 + 4 * 11 + 3] = 255;  // the reserved byte counts for nothing
    bytes[54 + 4 * 13 + 3] = 255;
    return bytes;
}

TEST(GreyLevels, ClassesAndGreyLevelsOfPaletteEntries) {
    struct Case {
        std::int16_t index, grey, cls;
    } cases[] = {
        {10, 255, 5},                                                        // 765 / 3
        {11, 60, 1},                                                         // 180 / 3
        {12, 20, 0},                                                         // 61 / 3 truncated
        {13, 49, 0},  {14, 50, 1}, {15, 249, 4}, {16, 250, 5}, {17, 50, 1},  // red alone: 150 / 3
    };
    TestPlatform t;
    t.disk["photo.bmp"] = paletteFile();
    t.platform().files.openExisting("photo.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const GreyStep s = applyGreyOptions(optionsOf("/s"), t.platform().files, {c.index});
        EXPECT_EQ(s.value, c.cls);
        EXPECT_EQ(s.greyLevel, c.grey);

        const GreyStep g = applyGreyOptions(optionsOf("/c"), t.platform().files, {c.index});
        EXPECT_EQ(g.value, c.index);
        EXPECT_EQ(g.greyLevel, c.grey);
    }

    // Together: "/s" first, then "/c" looks up the entry named by the class.
    // Entry 10 has grey 255, class 5; entry 5 has grey 67.
    const GreyStep both = applyGreyOptions(optionsOf("/s /c"), t.platform().files, {10});
    EXPECT_EQ(both.value, 5);
    EXPECT_EQ(both.greyLevel, 67);

    // Without either option nothing changes, the kept grey level included.
    const GreyStep none = applyGreyOptions(optionsOf("/a /g"), t.platform().files, {10, 33});
    EXPECT_EQ(none.value, 10);
    EXPECT_EQ(none.greyLevel, 33);
}

TEST(GreyLevels, EachEntryIsReadFromTheFileBlueGreenRed) {
    TestPlatform t;
    t.disk["photo.bmp"] = paletteFile();
    t.platform().files.openExisting("photo.bmp");
    t.fileOps.clear();
    EXPECT_EQ(paletteGrey(t.platform().files, 11), 60);
    // Entry 11 starts at 54 + 44 = 98.
    const std::vector<FileOp> reads = {{FileOp::Seek, {}, 98},  {FileOp::Read, {}, 98},
                                       {FileOp::Seek, {}, 99},  {FileOp::Read, {}, 99},
                                       {FileOp::Seek, {}, 100}, {FileOp::Read, {}, 100}};
    EXPECT_EQ(t.fileOps, reads);
    // Asked again, the file is read again: no table is kept.
    EXPECT_EQ(paletteGrey(t.platform().files, 11), 60);
    EXPECT_EQ(t.fileOps.size(), 12u);

    // No file open: every byte reads 0.
    t.platform().files.closeFile();
    const GreyStep s = applyGreyOptions(optionsOf("/s"), t.platform().files, {10});
    EXPECT_EQ(s.greyLevel, 0);
    EXPECT_EQ(s.value, 0);
}

// The grey options and the level mapping act inside every step of the scan:
// a 320 x 200 picture whose pixel (x, y) holds index x mod 256, with the grey
// ramp palette (entry i has grey i), so canvas pixel (x, 10) shows the level
// of grey x mod 256.
TEST(LevelMapping, TheScanDrawsTheMappedLevels) {
    struct Case {
        LevelSet levels;
        const char* words;
        int (*drawn)(int grey);
    } cases[] = {
        {Four, "/c /a", [](int g) { return g > 150   ? 255
                                           : g > 100 ? 254
                                           : g > 70  ? 1
                                                     : 0; }},
        {Two, "/c /a", [](int g) { return g > 150   ? 255
                                          : g > 100 ? 1
                                                    : 0; }},
        {Four, "/c /a1", [](int g) { return g > 130  ? 255
                                            : g > 80 ? 254
                                            : g > 50 ? 1
                                                     : 0; }},
        {Four, "/c", [](int g) { return g / 10; }},
        {Four, "/s", [](int g) { return g / 50; }},
        {Four, "/a", [](int g) { return g; }},  // the raw palette index
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TestPlatform t;
        t.disk["photo.bmp"] = tools::encodeBmp(tools::makePicture(
            320, 200, [](int x, int) { return static_cast<std::uint8_t>(x & 255); }));
        RunContext run;
        run.levelSet = c.levels;
        run.tail = commandLineFromText(std::string(" photo ") + c.words).tail;
        run.pictureName = commandLineFromText(std::string(" photo ") + c.words).pictureName;
        run.options = readOptions(run.tail);
        run.scheme = setUpCanvas(run.levelSet, run.options, t.video());
        ASSERT_EQ(testing::openForScan(run, t.platform()), std::nullopt);
        t.recordReads = false;
        ASSERT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
        for (int x = 1; x < 320; ++x) ASSERT_EQ(t.canvas().getPixel(x, 10), c.drawn(x & 255)) << x;
    }
}

// "/t" acts before the scan's end test: the last step of a 320 x 200 scan
// (offset 64320, not written) reads file pixel (0, 199) and, when that is 0,
// still blackens 64000, 64319 and 63999.
TEST(LevelMapping, ThickeningHappensInAStepThatIsNotWritten) {
    auto value = [](int x, int y) {
        return static_cast<std::uint8_t>(x == 0 && y == 199 ? 0 : 1 + (x + y) % 200);
    };
    for (bool thicken : {false, true}) {
        SCOPED_TRACE(thicken);
        TestPlatform t;
        t.disk["photo.bmp"] = tools::encodeBmp(tools::makePicture(320, 200, value));
        RunContext run;
        run.tail = commandLineFromText(thicken ? " photo /t" : " photo").tail;
        run.pictureName = commandLineFromText(thicken ? " photo /t" : " photo").pictureName;
        run.options = readOptions(run.tail);
        run.scheme = setUpCanvas(run.levelSet, run.options, t.video());
        ASSERT_EQ(testing::openForScan(run, t.platform()), std::nullopt);
        t.recordReads = false;
        t.video().canvas().page.fill(Untouched);
        ASSERT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
        EXPECT_EQ(t.canvas().peek(64320), Untouched);
        EXPECT_EQ(t.canvas().peek(64000), thicken ? 0 : value(0, 198));
        EXPECT_EQ(t.canvas().peek(63999), thicken ? 0 : value(319, 199));
        EXPECT_EQ(t.canvas().peek(64319), thicken ? 0 : Untouched);
    }

    // Scale 0 (131 x 64): the one step lands at 640, above the limit 0, and is
    // not written; its value (an all-0 picture) still blackens 320, 639, 319.
    TestPlatform t;
    auto bytes =
        tools::encodeBmp(tools::makePicture(131, 64, [](int, int) { return std::uint8_t{0}; }));
    RunContext run;
    run.options = optionsOf("/t");
    run.picture = describePicture("photo.bmp", bytes[18], bytes[19], bytes[22], bytes[23]);
    t.disk["photo.bmp"] = bytes;
    t.platform().files.openExisting("photo.bmp");
    t.video().canvas().page.fill(Untouched);
    ASSERT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
    EXPECT_EQ(t.polls(), 1u);
    for (std::int64_t o = 0; o < 65536; ++o)
        ASSERT_EQ(t.canvas().peek(o), o == 320 || o == 639 || o == 319 ? 0 : Untouched) << o;
}

}  // namespace
}  // namespace pixmar

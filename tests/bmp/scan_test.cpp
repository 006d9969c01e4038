// The picture scan: where each fetched byte lands on the page for the usual
// picture widths, how the walk ends, Escape, and the second build's jump.
#include <gtest/gtest.h>

#include <array>

#include "BmpWriter.h"
#include "base/RunContext.h"
#include "bmp/BmpReader.h"
#include "bmp/PictureScan.h"
#include "preview/CanvasSetup.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "support/OpenForScan.h"
#include "support/ReferenceScan.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::FileOp;
using testing::TestPlatform;

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;

// File pixel (x, y), rows counted from the top of the picture. Values 1 to 250:
// a neighbour across differs by 7, one down by 13, two down by 26, so a pixel
// taken from the wrong column or row shows. 251 is never a picture value and
// marks page bytes the scan must leave alone.
std::uint8_t fileValue(int x, int y) {
    return static_cast<std::uint8_t>(1 + (7 * x + 13 * y) % 250);
}
constexpr std::uint8_t Untouched = 251;

std::vector<std::uint8_t> pictureBytes(int width, int height) {
    tools::BmpPicture p = tools::makePicture(width, height, fileValue);
    // A palette whose bytes differ from one another, so that a walk into the
    // header shows which byte went where.
    for (int i = 0; i < 256; ++i)
        p.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(255 - i),
                                                  static_cast<std::uint8_t>((i * 37) & 255)};
    return tools::encodeBmp(p);
}

// The run as the driver leaves it just before the scan: options read, canvas
// set up, the picture read and its file open.
void prepare(TestPlatform& t, RunContext& run, LevelSet levels, std::string_view tail,
             std::vector<std::uint8_t> picture) {
    t.disk["photo.bmp"] = std::move(picture);
    run.levelSet = levels;
    run.tail = commandLineFromText(tail).tail;
    run.pictureName = commandLineFromText(tail).pictureName;
    run.options = readOptions(run.tail);
    run.scheme = setUpCanvas(run.levelSet, run.options, t.video());
    ASSERT_EQ(testing::openForScan(run, t.platform()), std::nullopt);
}

// A picture the reader would not take (narrower than 320), opened by hand.
void prepareByHand(TestPlatform& t, RunContext& run, LevelSet levels,
                   std::vector<std::uint8_t> picture) {
    run.levelSet = levels;
    run.picture = describePicture("photo.bmp", picture[18], picture[19], picture[22], picture[23]);
    t.disk["photo.bmp"] = std::move(picture);
    t.video().setGraphicsMode();
    t.platform().files.openExisting("photo.bmp");
}

std::uint8_t pixel(const TestPlatform& t, int x, int y) { return t.canvas().getPixel(x, y); }

TEST(PictureScan, A320WidePictureIsDrawnPixelForPixelExceptColumn0) {
    for (int height : {200, 240}) {
        SCOPED_TRACE(height);
        TestPlatform t;
        RunContext run;
        prepare(t, run, Four, " photo", pictureBytes(320, height));
        t.video().canvas().page.fill(Untouched);
        const std::uint64_t before = t.polls();
        t.pressAtPoll(before + 10, 'x');  // any key but Escape is consumed and ignored

        EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);

        // One step per page offset from 0 to 64000: 64001 steps, each polling once.
        EXPECT_EQ(t.polls() - before, 64001u);
        for (int y = 0; y < 200; ++y)
            for (int x = 1; x < 320; ++x)
                ASSERT_EQ(pixel(t, x, y), fileValue(x, y)) << x << ", " << y;
        // The step whose column remainder is 0 lands two rows lower.
        for (int y = 2; y < 200; ++y) ASSERT_EQ(pixel(t, 0, y), fileValue(0, y - 2)) << y;
        // Step 0 reads at 320 x height + 1078, just past the pixel data: 0.
        EXPECT_EQ(pixel(t, 0, 1), 0);
        EXPECT_EQ(pixel(t, 0, 0), Untouched);
        // File pixel (0, 198) goes to offset 64000, past the visible page; the
        // last step reads (0, 199) but its offset 64320 is above the limit, and
        // no other step lands past 64000.
        EXPECT_EQ(t.canvas().peek(64000), fileValue(0, 198));
        for (std::int64_t o = 64001; o < 65536; ++o) ASSERT_EQ(t.canvas().peek(o), Untouched) << o;
    }
}

TEST(PictureScan, BytesPastTheExpectedSizeReachPixel0Row1) {
    TestPlatform t;
    RunContext run;
    auto bytes = pictureBytes(320, 200);
    bytes.push_back(99);  // byte 65078 = 320 x 200 + 1078, the one step 0 reads
    prepare(t, run, Four, " photo", bytes);
    EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
    EXPECT_EQ(pixel(t, 0, 1), 99);
}

// The grey level is what the last step's "/s" or "/c" left, and without
// either option it is 0, as it is before the first step. The last step of a 320 x 200 picture
// fetches byte 1078, file pixel (0, 199); entry i of the test palette has the
// grey (i + (255 - i) + (37 i mod 256)) / 3.
TEST(PictureScan, TheGreyLevelIsThatOfTheLastStep) {
    auto grey = [](int i) { return static_cast<std::int16_t>((255 + ((i * 37) & 255)) / 3); };
    const int last = fileValue(0, 199);
    struct Case {
        const char* tail;
        std::int16_t grey;
    } cases[] = {
        {" photo /c", grey(last)},
        {" photo /s", grey(last)},
        {" photo /s /c", grey(grey(last) / 50)},  // "/c" looks up the class's entry
        {" photo /a /g /t", 0},                   // no grey option: as before the scan
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        TestPlatform t;
        RunContext run;
        prepare(t, run, Four, c.tail, pictureBytes(320, 200));
        const ScanEnd end = scanPicture(run, t.platform());
        ASSERT_EQ(end.end, PhaseEnd::Done);
        EXPECT_EQ(end.state.filePosition, 1078);
        EXPECT_EQ(end.state.greyLevel, c.grey);
    }
}

TEST(PictureScan, EndsWithAClickOf400AndClosesThePicture) {
    TestPlatform t;
    RunContext run;
    prepare(t, run, Four, " photo", pictureBytes(320, 200));
    t.recordReads = false;
    const std::uint64_t before = t.polls();
    EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
    ASSERT_EQ(t.clicks().size(), 1u);
    EXPECT_EQ(t.clicks()[0].halfPeriod, 400);
    EXPECT_EQ(t.clicks()[0].atPoll, before + 64001);  // after the last step's poll
    EXPECT_EQ(t.openFile(), std::nullopt);
    ASSERT_FALSE(t.fileOps.empty());
    EXPECT_EQ(t.fileOps.back(), (FileOp{FileOp::Close, "photo.bmp"}));
}

TEST(PictureScan, EscapeStopsAtItsPollWithoutClickAndLeavesTheFileOpen) {
    TestPlatform t;
    RunContext run;
    prepare(t, run, Four, " photo", pictureBytes(320, 200));
    t.video().canvas().page.fill(Untouched);
    const std::uint64_t before = t.polls();
    t.pressAtPoll(before + 1000, 27);

    EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Escaped);
    EXPECT_EQ(t.polls() - before, 1000u);
    EXPECT_TRUE(t.clicks().empty());
    EXPECT_EQ(t.openFile(), "photo.bmp");
    // The 1000th poll belongs to step 999 = 3 x 320 + 39, bound for pixel
    // (320 - 39, 3): the poll comes before the write, so it stays unwritten,
    // while step 998 has drawn pixel (282, 3).
    EXPECT_EQ(pixel(t, 281, 3), Untouched);
    EXPECT_EQ(pixel(t, 282, 3), fileValue(282, 3));
    EXPECT_EQ(pixel(t, 319, 4), Untouched);
}

TEST(PictureScan, A320x150PictureWalksOnThroughPaletteAndHeader) {
    TestPlatform t;
    RunContext run;
    const auto bytes = pictureBytes(320, 150);
    prepare(t, run, Four, " photo", bytes);
    const platform::Canvas shown = t.canvas();  // the information block among it
    const std::uint64_t before = t.polls();

    EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
    // expectedSize = 320 x 150 + 1078 = 49078: steps 0 to 49078, down to byte 0.
    EXPECT_EQ(t.polls() - before, 49079u);

    // The bytes before the pixel data are taken as further rows above the
    // stored ones: "row" 150 + j from the top is file offset 1078 - 320 (j + 1).
    auto fileByte = [&](int x, int row) {
        return bytes[static_cast<std::size_t>(1078 + (149 - row) * 320 + x)];
    };
    for (int y = 0; y <= 152; ++y)
        for (int x = 1; x < 320; ++x) ASSERT_EQ(pixel(t, x, y), fileByte(x, y)) << x << ", " << y;
    EXPECT_EQ(pixel(t, 319, 150), bytes[1077]);
    EXPECT_EQ(pixel(t, 202, 153), bytes[0]);  // the last step: the file's first byte
    for (int x = 202; x < 320; ++x) ASSERT_EQ(pixel(t, x, 153), fileByte(x, 153)) << x;
    for (int x = 1; x < 202; ++x) ASSERT_EQ(pixel(t, x, 153), shown.getPixel(x, 153)) << x;
    for (int y = 2; y <= 154; ++y) ASSERT_EQ(pixel(t, 0, y), fileByte(0, y - 2)) << y;

    // Below, the page keeps what it showed: the lower lines of the information
    // block (text rows 20 to 22, pixel rows 160 to 183, drawn in colour 7).
    for (int x = 1; x < 320; ++x) ASSERT_EQ(pixel(t, x, 154), shown.getPixel(x, 154)) << x;
    bool text = false;
    for (int y = 155; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(pixel(t, x, y), shown.getPixel(x, y)) << x << ", " << y;
            text |= pixel(t, x, y) == 7;
        }
    EXPECT_TRUE(text);
}

// Scale 2: canvas row y takes file rows 2y + 1 and 2y + 2, the later one
// staying. The 16-bit row correction wraps at step 65,280, and from step 65,536
// on its updates fall in the middle of a row, so rows from 100 on are split at
// column 64/65.
TEST(PictureScan, A640WidePictureIsDrawnAtHalfSizeWithTheWrappedCorrection) {
    for (int height : {400, 480}) {
        SCOPED_TRACE(height);
        TestPlatform t;
        RunContext run;
        prepare(t, run, Four, " photo", pictureBytes(640, height));
        t.recordReads = false;
        t.video().canvas().page.fill(Untouched);
        const std::uint64_t before = t.polls();

        EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
        // The end test fires at step 125440, whose offset is 128256 > 128000.
        EXPECT_EQ(t.polls() - before, 125441u);

        // The file row each canvas pixel shows, or -1 where nothing is written.
        auto fileRow = [](int x, int y) -> int {
            if (x == 0) {
                if (y == 0) return -2;  // step 0's value
                if (y <= 101) return 2 * y - 1;
                if (y <= 195) return 2 * y;
                return -1;
            }
            if (y <= 99) return 2 * y + 2;
            if (y == 100) return x <= 64 ? 204 : 202;
            if (y <= 193) return x <= 64 ? 2 * y + 4 : 2 * y + 3;
            if (y == 194) return 391;
            return -1;
        };
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                int row = fileRow(x, y);
                std::uint8_t expected = row == -1   ? Untouched
                                        : row == -2 ? std::uint8_t{0}
                                                    : fileValue(2 * x, row);
                ASSERT_EQ(pixel(t, x, y), expected) << x << ", " << y;
            }
        }
    }
}

// The second build sends a step that lands past offset 128000 on to step
// 256000. For scale 0, 1 and 2 such an offset is past the scan's limit
// anyway, so both builds draw the same page in the same number of steps.
TEST(ScanTwoLevels, TheJumpChangesNothingForScales0To2) {
    struct Case {
        int width, height;
    } cases[] = {{131, 64}, {320, 200}, {640, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        std::array<platform::Canvas, 2> pages;
        std::array<std::uint64_t, 2> polls{};
        for (LevelSet levels : {Four, Two}) {
            TestPlatform t;
            RunContext run;
            t.recordReads = false;
            if (c.width < 320)
                prepareByHand(t, run, levels, pictureBytes(c.width, c.height));
            else
                prepare(t, run, levels, " photo", pictureBytes(c.width, c.height));
            const std::uint64_t before = t.polls();
            EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
            const auto i = static_cast<std::size_t>(levels == Two);
            pages[i] = t.canvas();
            polls[i] = t.polls() - before;
        }
        EXPECT_EQ(polls[0], polls[1]);
        EXPECT_TRUE(pages[0].page == pages[1].page);
    }
}

// Scale 0 (131 x 64): step 0 lands at 640 (row correction -320), above the
// limit 0, so the scan has one step and draws no picture pixel.
TEST(PictureScan, ANarrowPictureHasOneStepAndDrawsNothing) {
    TestPlatform t;
    RunContext run;
    prepareByHand(t, run, Four, pictureBytes(131, 64));
    t.video().canvas().page.fill(Untouched);
    EXPECT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);
    EXPECT_EQ(t.polls(), 1u);
    for (std::int64_t o = 0; o < 65536; ++o) ASSERT_EQ(t.canvas().peek(o), Untouched) << o;
    EXPECT_EQ(t.clickHalfPeriods(), std::vector<int>{400});
    EXPECT_EQ(t.openFile(), std::nullopt);
}

// Every field of the scan's state, each told apart when it differs.
void expectSameScanState(const ScanState& a, const ScanState& b) {
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.filePosition, b.filePosition);
    EXPECT_EQ(a.rowCorrection, b.rowCorrection);
    EXPECT_EQ(a.canvasOffset, b.canvasOffset);
    EXPECT_EQ(a.stepValue, b.stepValue);
    EXPECT_EQ(a.greyLevel, b.greyLevel);
}

// From 1280 pixels across, offsets pass 128000 well before the scan's limit
// (scale x 64000), and the second build jumps to step 256000; the step after
// it is 256001, and there the scan ends. Widths of 1600 and more would land at
// step 256001 again and again; 1280 ends there by its limit 256000. The
// fuller build has no jump and walks its steps in order. The step-by-step
// scan seeks once per step, to the byte it fetches, which shows the steps;
// the fast scan must end as it does.
TEST(ScanTwoLevels, AVeryWidePictureEndsAfterTheJump) {
    struct Case {
        int width, height;  // expectedSize above 256001, so step 256001 is reached
    } cases[] = {{1280, 201}, {1600, 161}};
    for (const auto& c : cases) {
        for (LevelSet levels : {Two, Four}) {
            SCOPED_TRACE(std::to_string(c.width) + (levels == Two ? " two" : " four"));
            const std::vector<std::uint8_t> picture = pictureBytes(c.width, c.height);
            TestPlatform reference, fast;
            RunContext runReference, runFast;
            prepare(reference, runReference, levels, " photo", picture);
            prepare(fast, runFast, levels, " photo", picture);
            fast.recordReads = false;
            reference.fileOps.clear();
            const std::uint64_t before = reference.polls(), fastBefore = fast.polls();

            const testing::ReferenceScanEnd expected =
                testing::referenceScan(runReference, reference.platform());
            const ScanEnd end = scanPicture(runFast, fast.platform());
            ASSERT_EQ(expected.end, PhaseEnd::Done);
            ASSERT_EQ(end.end, PhaseEnd::Done);
            const std::uint64_t steps = reference.polls() - before;
            EXPECT_EQ(fast.polls() - fastBefore, steps);
            EXPECT_TRUE(fast.canvas().page == reference.canvas().page);
            expectSameScanState(end.state, expected.state);
            EXPECT_EQ(fast.clickHalfPeriods(), std::vector<int>{400});
            EXPECT_EQ(fast.openFile(), std::nullopt);

            // The fetch of step s is at expectedSize - scale x s (as an unsigned
            // offset), one per step.
            std::vector<std::uint32_t> seeks;
            for (const FileOp& op : reference.fileOps)
                if (op.kind == FileOp::Seek) seeks.push_back(op.value);
            ASSERT_EQ(seeks.size(), steps);
            ASSERT_GE(steps, 2u);
            const std::int64_t expectedSize = runFast.picture.expectedSize;
            const std::int64_t scale = runFast.picture.scale;
            auto fetchOf = [&](std::int64_t step) {
                return static_cast<std::uint32_t>((expectedSize - scale * step) & 0xFFFFFFFF);
            };
            // Second build: all steps but the last ran in order from 0, the last
            // is step 256001, and fewer than 256002 steps ran: it jumped.
            const std::size_t inOrder = levels == Two ? seeks.size() - 1 : seeks.size();
            for (std::size_t s = 0; s < inOrder; ++s)
                ASSERT_EQ(seeks[s], fetchOf(static_cast<std::int64_t>(s))) << s;
            if (levels == Two) {
                EXPECT_LT(steps, 256002u);
                EXPECT_EQ(seeks.back(), fetchOf(256001));
            }
            EXPECT_EQ(static_cast<std::uint32_t>(end.state.filePosition), seeks.back());
        }
    }
}

// A real back end services its device only every so many polls, and the scan
// counts the polls in between at once. The page, the scan's state and the end
// must be those of polls made one by one, for every kind of walk, and Escape
// must stop at the same step: service n of a period p is poll p (n - 1) + 1.
TEST(PictureScan, PollsCountedAtOnceGiveWhatPollsOneByOneGive) {
    struct Case {
        LevelSet levels;
        int width, height;
        const char* tail;
        std::size_t extra;  // bytes past the pixel data
    } cases[] = {
        {Four, 320, 200, " photo", 0},
        {Four, 320, 150, " photo /c /a /t", 0},  // into the palette and header
        {Four, 640, 480, " photo /c /a", 0},     // the wrapped correction
        {Two, 640, 480, " photo /s /c /g", 0},
        {Four, 400, 300, " photo /t", 0},   // sheared
        {Four, 960, 300, " photo /c", 0},   // scale 3
        {Two, 1280, 201, " photo", 0},      // the jump
        {Four, 1600, 161, " photo /a", 0},  // scale 5
        {Four, 320, 200, " photo", 30000},  // reads past the end
        {Four, 640, 480, " photo /4", 0},   // each byte as it is, every second one
        // Dithered: the steps of a row made by entry, in each scheme's cells;
        // with "/t" in order, as each step's black reaches its neighbour.
        {Four, 320, 200, " photo /d", 0},
        {Four, 640, 480, " photo /4 /d /a-3", 0},
        {Two, 320, 200, " photo /1 /d /g", 0},
        {Four, 320, 150, " photo /2 /d /t", 0},
        {Two, 640, 480, " photo /4 /d /t /g", 0},
        {Four, 320, 200, " photo /4 /d", 30000},
    };
    auto scan = [](const Case& c, std::uint64_t escapeAt, TestPlatform& t, RunContext& run) {
        std::vector<std::uint8_t> bytes = pictureBytes(c.width, c.height);
        bytes.resize(bytes.size() + c.extra, 99);
        prepare(t, run, c.levels, c.tail, std::move(bytes));
        t.video().canvas().page.fill(Untouched);
        if (escapeAt != 0) t.pressAtPoll(t.polls() + escapeAt, 27);
        return scanPicture(run, t.platform());
    };
    for (const Case& c : cases) {
        for (std::uint32_t period : {7u, 1000u}) {
            for (std::uint64_t escapeService : {0u, 2u, 60u}) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + c.tail +
                             ", period " + std::to_string(period) + ", Escape at service " +
                             std::to_string(escapeService));
                TestPlatform one;
                TestPlatform counted(period);
                RunContext runOne, runCounted;
                const std::uint64_t escapePoll =
                    escapeService == 0 ? 0 : period * (escapeService - 1) + 1;
                const ScanEnd endOne = scan(c, escapePoll, one, runOne);
                const ScanEnd endCounted = scan(c, escapeService, counted, runCounted);
                ASSERT_EQ(endCounted.end, endOne.end);
                EXPECT_TRUE(counted.canvas().page == one.canvas().page);
                expectSameScanState(endCounted.state, endOne.state);
                EXPECT_EQ(counted.openFile(), one.openFile());
                EXPECT_EQ(counted.clickHalfPeriods(), one.clickHalfPeriods());
            }
        }
    }
}

// The fast scan against the scan made one step at a time as its loop is
// defined: the same page, state, polls, click and open file, for the widths
// that make each kind of walk, both builds, the options that shape a step,
// polls serviced one by one and counted at once, and Escape at several
// points (service n of a period p is poll p (n - 1) + 1).
TEST(PictureScan, TheFastScanMakesWhatTheStepByStepScanMakes) {
    struct Size {
        int width, height;
    } sizes[] = {{320, 200}, {320, 150}, {336, 250},  {400, 300},
                 {640, 480}, {960, 300}, {1280, 201}, {400, 1}};
    const char* tails[] = {" photo",       " photo /c",       " photo /c /a",
                           " photo /d",    " photo /s /c /g", " photo /c /a3 /g /t",
                           " photo /d /t", " photo /4 /d /g", " photo /1 /s",
                           " photo /1 /d"};
    struct Timing {
        std::uint32_t period;
        std::uint64_t escapeService;  // 0: no Escape
    } timings[] = {{1, 0}, {1000, 0}, {1, 5}, {1000, 2}, {7, 900}, {1000, 150}};
    for (const Size& size : sizes)
        for (LevelSet levels : {Four, Two})
            for (const char* tail : tails)
                for (const Timing& timing : timings) {
                    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 (levels == Two ? " two" : " four") + tail + ", period " +
                                 std::to_string(timing.period) + ", Escape at service " +
                                 std::to_string(timing.escapeService));
                    const std::vector<std::uint8_t> picture = pictureBytes(size.width, size.height);
                    TestPlatform reference, fast(timing.period);
                    reference.recordReads = fast.recordReads = false;
                    RunContext runReference, runFast;
                    prepare(reference, runReference, levels, tail, picture);
                    prepare(fast, runFast, levels, tail, picture);
                    reference.video().canvas().page.fill(Untouched);
                    fast.video().canvas().page.fill(Untouched);
                    if (timing.escapeService != 0) {
                        reference.pressAtPoll(
                            reference.polls() + timing.period * (timing.escapeService - 1) + 1, 27);
                        fast.pressAtPoll(fast.polls() + timing.escapeService, 27);
                    }
                    const std::uint64_t before = reference.polls(), fastBefore = fast.polls();

                    const testing::ReferenceScanEnd expected =
                        testing::referenceScan(runReference, reference.platform());
                    const ScanEnd end = scanPicture(runFast, fast.platform());
                    ASSERT_EQ(end.end, expected.end);

                    EXPECT_TRUE(fast.canvas().page == reference.canvas().page);
                    expectSameScanState(end.state, expected.state);
                    const std::uint64_t polls = reference.polls() - before;
                    // Poll p (n - 1) + 1 is service n: the services cover the polls.
                    EXPECT_EQ(fast.polls() - fastBefore,
                              (polls + timing.period - 1) / timing.period);
                    EXPECT_EQ(fast.openFile(), reference.openFile());
                    EXPECT_EQ(fast.clickHalfPeriods(), reference.clickHalfPeriods());
                }
}

}  // namespace
}  // namespace pixmar

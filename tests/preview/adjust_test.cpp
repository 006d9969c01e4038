// The block pass and the adjustment phase: blocks in the colour of their
// corner, the searches over page offsets 321 to 64,320, the answer keys, the
// "/p" reset and the second build's pattern.
#include <gtest/gtest.h>

#include "base/RunContext.h"
#include "preview/AdjustmentPhase.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::TestPlatform;

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;
constexpr std::uint64_t Pass = 64000;  // positions visited by a full search or a repaint

// The polls of a search that stops at page offset p: it starts at 321.
constexpr std::uint64_t searchTo(std::uint64_t p) { return p - 320; }

// A page whose neighbouring bytes all differ: byte o holds o mod 253.
void fillDistinct(platform::Canvas& canvas) {
    for (std::size_t o = 0; o < canvas.page.size(); ++o)
        canvas.page[o] = static_cast<std::uint8_t>(o % 253);
}

TEST(BlockPass, EveryBlockTakesItsCornerColourAndCarriesIntoTheNextRow) {
    struct Case {
        int scheme, w, h;
        std::uint64_t blocks;
    } cases[] = {
        {1, 4, 3, 80 * 67},    // corners 1, 5, .., 317 by 1, 4, .., 199
        {2, 2, 3, 160 * 67},   // 1, 3, .., 319 by 1, 4, .., 199
        {3, 2, 2, 160 * 100},  // 1, 3, .., 319 by 1, 3, .., 199
        {4, 1, 1, 319 * 199},  // 63,481 one-pixel blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        TestPlatform t;
        fillDistinct(t.video().canvas());
        const platform::Canvas before = t.canvas();
        auto orig = [&](int x, int y) { return before.getPixel(x, y); };

        EXPECT_EQ(blockPass(chooseSizeScheme(c.scheme), 199, t.platform()), PhaseEnd::Done);
        EXPECT_EQ(t.polls(), c.blocks);

        // Every row of a block row, read as columns 1 to 320 (320 being column
        // 0 of the row below), shows the corner of its block.
        const int lastRow = 1 + (198 / c.h) * c.h + c.h - 1;  // last row painted
        std::vector<bool> painted(65536);
        for (int y = 1; y <= lastRow; ++y) {
            const int cornerY = 1 + (y - 1) / c.h * c.h;
            for (int x = 1; x <= 320; ++x) {
                const int cornerX = 1 + (x - 1) / c.w * c.w;
                ASSERT_EQ(t.canvas().getPixel(x, y), orig(cornerX, cornerY)) << x << ", " << y;
                painted[platform::Canvas::pixelOffset(x, y)] = true;
            }
        }
        for (std::size_t o = 0; o < 65536; ++o) {
            if (!painted[o]) {
                ASSERT_EQ(t.canvas().page[o], before.page[o]) << o;
            }
        }
        if (c.scheme == 4) {
            EXPECT_TRUE(t.canvas().page == before.page);
        }
    }

    // The same, told pixel by pixel.
    TestPlatform t;
    fillDistinct(t.video().canvas());
    const platform::Canvas before = t.canvas();
    blockPass(chooseSizeScheme(1), 199, t.platform());
    for (int y : {2, 3, 4}) EXPECT_EQ(t.canvas().getPixel(0, y), before.getPixel(317, 1)) << y;
    EXPECT_EQ(t.canvas().getPixel(0, 1), before.getPixel(0, 1));
    EXPECT_EQ(t.canvas().peek(64320), before.getPixel(317, 199));  // (320, 200)
    EXPECT_EQ(t.canvas().peek(64640), before.getPixel(317, 199));  // (320, 201)
    EXPECT_EQ(t.canvas().peek(64641), before.peek(64641));
}

// Block by block as the rule reads, every offset wrapped at 65,536.
platform::Canvas paintedOneByOne(platform::Canvas canvas, const SizeScheme& s,
                                 std::int32_t lastRowStart) {
    for (std::int32_t y = 1; y <= lastRowStart; y += s.rowStep)
        for (std::int32_t x = 1; x <= 319; x += s.columnStep) {
            const std::uint8_t colour = canvas.getPixel(x, y);
            for (std::int32_t dy = 0; dy < s.rowStep; ++dy)
                for (std::int32_t dx = 0; dx < s.columnStep; ++dx)
                    canvas.putPixel(x + dx, y + dy, colour);
        }
    return canvas;
}

// The blocks go in runs between the device's services, which start anywhere
// in a block row; with row bounds far enough down, the last blocks reach past
// the page's last byte into its first.
TEST(BlockPass, AnyServicePeriodAndRowBoundGiveTheBlockByBlockResult) {
    for (int scheme = 1; scheme <= 5; ++scheme)
        for (const std::uint32_t period : {1u, 7u, 1000u})
            for (const std::int32_t lastRowStart : {199, 197, 203, 204, 230}) {
                SCOPED_TRACE(::testing::Message() << "scheme " << scheme << ", every " << period
                                                  << " polls, rows to " << lastRowStart);
                TestPlatform t(period);
                fillDistinct(t.video().canvas());
                const platform::Canvas before = t.canvas();
                const SizeScheme s = chooseSizeScheme(scheme);
                ASSERT_EQ(blockPass(s, lastRowStart, t.platform()), PhaseEnd::Done);
                ASSERT_TRUE(t.canvas().page == paintedOneByOne(before, s, lastRowStart).page);
            }
}

TEST(BlockPass, EscapeEndsThePassAtItsPoll) {
    TestPlatform t;
    fillDistinct(t.video().canvas());
    const platform::Canvas before = t.canvas();
    t.pressAtPoll(3, 27);
    EXPECT_EQ(blockPass(chooseSizeScheme(3), 199, t.platform()), PhaseEnd::Escaped);
    EXPECT_EQ(t.polls(), 3u);
    EXPECT_EQ(t.canvas().getPixel(4, 2), before.getPixel(3, 1));  // block 2 painted
    EXPECT_EQ(t.canvas().getPixel(6, 2), before.getPixel(6, 2));  // block 3 not
}

// Scheme 4's blocks of one pixel leave only the polls, 319 x 199 of them,
// which the keyboard of a real back end counts at once between its services:
// the pass ends on the same poll as polls made one by one, Escape or not.
TEST(BlockPass, OnePixelBlocksMakeEveryPoll) {
    const std::uint32_t period = 1000;
    TestPlatform t(period);
    fillDistinct(t.video().canvas());
    const platform::Canvas before = t.canvas();
    EXPECT_EQ(blockPass(chooseSizeScheme(4), 199, t.platform()), PhaseEnd::Done);
    EXPECT_TRUE(t.canvas().page == before.page);
    EXPECT_EQ(t.polls(), 64u);  // services at polls 1, 1001, .., 63001 of 63481
    auto pollMore = [](TestPlatform& p, int polls) {
        for (int k = 0; k < polls; ++k) p.platform().keyboard.pollKey();
    };
    pollMore(t, 64000 - 63481);
    EXPECT_EQ(t.polls(), 64u);
    pollMore(t, 1);  // poll 64,001
    EXPECT_EQ(t.polls(), 65u);

    TestPlatform escaped(period);
    escaped.pressAtPoll(3, 27);  // service 3, poll 2001
    EXPECT_EQ(blockPass(chooseSizeScheme(4), 199, escaped.platform()), PhaseEnd::Escaped);
    pollMore(escaped, 999);
    EXPECT_EQ(escaped.polls(), 3u);
    pollMore(escaped, 1);  // poll 3001
    EXPECT_EQ(escaped.polls(), 4u);
}

// A run as the driver hands it to the adjustment phase.
struct Adjust {
    TestPlatform t;
    RunContext run;
    explicit Adjust(LevelSet levels, const std::string& words, std::uint32_t pollsPerService = 1)
        : t(pollsPerService) {
        run.levelSet = levels;
        run.tail = commandLineFromText(" photo " + words).tail;
        run.pictureName = commandLineFromText(" photo " + words).pictureName;
        run.options = readOptions(run.tail);
        run.scheme = chooseSizeScheme(run.options.sizeScheme);
    }
    void put(std::int64_t offset, std::uint8_t v) { t.video().pokeCanvas(offset, v); }
    void put(int x, int y, std::uint8_t v) { t.video().putPixel(x, y, v); }
    std::uint8_t at(int x, int y) const { return t.canvas().getPixel(x, y); }
    AdjustmentEnd ended;  // as the last go() left it
    PhaseEnd go() {
        ended = runAdjustmentPhase(run, t.platform());
        return ended.end;
    }
};

TEST(AdjustmentPhase, SearchesPageOffsets321To64320) {
    struct Case {
        std::vector<std::int64_t> offsets;  // where value 9 stands
        bool asked;
        std::uint64_t polls;
    } cases[] = {
        {{0, 100, 319, 320}, false, Pass},  // row 0, (0, 0) and (0, 1)
        {{64321, 65535}, false, Pass},      // past the search
        {{64001}, true, searchTo(64001) + Pass + Pass},
        {{64320}, true, searchTo(64320) + Pass + Pass},
        {{321}, true, 1 + Pass + Pass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offsets.front());
        Adjust a(Four, "");
        for (auto o : c.offsets) a.put(o, 9);
        a.t.answerWith("4");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.t.polls(), c.polls);
        EXPECT_EQ(a.t.questions().size(), c.asked ? 1u : 0u);
        for (auto o : c.offsets) EXPECT_EQ(a.t.canvas().peek(o), c.asked ? 0 : 9) << o;
        EXPECT_EQ(a.t.canvas().palette[9] == (platform::Rgb6{63, 0, 0}), c.asked);
        // The level palette is set whether or not "/a" was given.
        EXPECT_EQ(a.t.canvas().palette[1], (platform::Rgb6{30, 20, 0}));
        EXPECT_EQ(a.t.canvas().palette[254], (platform::Rgb6{45, 35, 0}));
        EXPECT_EQ(a.t.canvas().palette[255], (platform::Rgb6{60, 50, 0}));
    }
}

// Three undecided values take four searches; each asks about the value it
// meets first, and they are met in page order.
TEST(AdjustmentPhase, OneValuePerSearchWithItsClicks) {
    Adjust a(Four, "/c");
    a.put(200, 10, 3);  // offset 3400
    a.put(5, 150, 3);
    a.put(7, 50, 25);  // offset 16007
    a.put(8, 120, 25);
    a.put(64100, 12);
    a.put(1, 30, 254);  // final levels stay
    a.put(2, 30, 1);
    a.t.answerWith("143");

    EXPECT_EQ(a.go(), PhaseEnd::Done);
    EXPECT_EQ(a.t.questions().size(), 3u);
    EXPECT_EQ(a.at(200, 10), 255);  // "1", the first asked
    EXPECT_EQ(a.at(5, 150), 255);
    EXPECT_EQ(a.at(7, 50), 0);  // "4"
    EXPECT_EQ(a.at(8, 120), 0);
    EXPECT_EQ(a.t.canvas().peek(64100), 1);  // "3"
    EXPECT_EQ(a.at(1, 30), 254);
    EXPECT_EQ(a.at(2, 30), 1);

    // 400 right after each answer, 40 before each new search.
    const std::uint64_t first = searchTo(3400), second = first + Pass + searchTo(16007),
                        third = second + Pass + searchTo(64100);
    const std::vector<std::pair<int, std::uint64_t>> expected = {{400, first},  {40, first + Pass},
                                                                 {400, second}, {40, second + Pass},
                                                                 {400, third},  {40, third + Pass}};
    std::vector<std::pair<int, std::uint64_t>> clicks;
    for (const auto& k : a.t.clicks()) clicks.emplace_back(k.halfPeriod, k.atPoll);
    EXPECT_EQ(clicks, expected);
    EXPECT_EQ(a.t.polls(), third + Pass + Pass);
}

// The key map, for one undecided value standing at (20, 32) and (21, 32).
// The choice starts at 255. The pattern of scheme 3 is 0 where x + y is a
// multiple of 4: 52 gives 0, 53 gives 255.
TEST(AdjustmentPhase, AnswerKeysOfEachBuild) {
    struct Case {
        LevelSet levels;
        char key;
        std::uint8_t left, right;
        bool recognised;
    } cases[] = {
        {Four, '1', 255, 255, true}, {Four, '2', 254, 254, true},  {Four, '3', 1, 1, true},
        {Four, '4', 0, 0, true},     {Four, 'x', 255, 255, false}, {Two, '1', 255, 255, true},
        {Two, '2', 0, 255, true},    {Two, '3', 0, 0, true},       {Two, '4', 255, 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.levels == Two ? " two" : " four"));
        Adjust a(c.levels, "");
        a.put(20, 32, 9);
        a.put(21, 32, 9);
        a.t.answerWith(std::string(1, c.key));
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.at(20, 32), c.left);
        EXPECT_EQ(a.at(21, 32), c.right);
        const std::vector<int> clicks =
            c.recognised ? std::vector<int>{400, 40} : std::vector<int>{40};
        EXPECT_EQ(a.t.clickHalfPeriods(), clicks);
    }
}

// Escape as the answer ends the run at once, in both builds: the value stays
// undecided and red, no click, no repaint, and no later question.
TEST(AdjustmentPhase, EscapeAsTheAnswerEndsTheRun) {
    for (LevelSet levels : {Four, Two}) {
        SCOPED_TRACE(levels == Two ? "two" : "four");
        Adjust a(levels, "");
        a.put(20, 32, 9);
        a.put(21, 32, 9);
        a.put(40, 90, 7);
        a.t.answerWith(
            "1\x1b"
            "1");
        EXPECT_EQ(a.go(), PhaseEnd::Escaped);
        EXPECT_EQ(a.t.questions().size(), 2u);  // 9, then 7, answered by Escape
        EXPECT_EQ(a.at(20, 32), 255);
        EXPECT_EQ(a.at(40, 90), 7);
        EXPECT_EQ(a.t.canvas().palette[7], (platform::Rgb6{63, 0, 0}));
        EXPECT_EQ(a.t.clickHalfPeriods(), (std::vector<int>{400, 40}));
        // No repaint after the answer: the polls end with the second search.
        EXPECT_EQ(a.t.polls(), searchTo(320 * 32 + 20) + Pass + searchTo(320 * 90 + 40));
    }
}

// Each question tells how many undecided values the page still holds, the
// one asked included, as the search sees them: from (1, 1) to offset 64320,
// so a value in row 0 does not count and one below the visible page does.
TEST(AdjustmentPhase, EachQuestionCountsTheValuesLeft) {
    {
        Adjust a(Four, "");
        a.put(10, 10, 9);
        a.put(11, 10, 9);
        a.put(10, 20, 8);
        a.put(5, 0, 77);   // row 0: never searched
        a.put(64200, 12);  // below the page
        a.put(30, 30, 254);
        a.t.answerWith("123");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.t.questionCounts(),
                  (std::vector<std::string>{"encore 3", "encore 2", "encore 1"}));
    }
    {
        // Under "/p" an unrecognised answer paints 69, which counts in turn;
        // the second build counts 1 among the undecided values.
        Adjust a(Two, "/p");
        a.put(10, 10, 9);
        a.put(10, 20, 1);
        a.t.answerWith("x11");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.t.questionCounts(),
                  (std::vector<std::string>{"encore 2", "encore 2", "encore 1"}));
    }
    EXPECT_EQ(undecidedValues(Two, std::vector<std::uint8_t>{0, 255, 0}), 0u);
    EXPECT_EQ(undecidedValues(Four, std::vector<std::uint8_t>{0, 1, 254, 255, 2, 253, 2}), 2u);
    EXPECT_EQ(undecidedValues(Two, std::vector<std::uint8_t>{1, 254}), 2u);
}

TEST(AdjustmentPhase, AnUnrecognisedAnswerRepeatsThePreviousChoice) {
    Adjust a(Four, "");
    a.put(10, 10, 9);
    a.put(10, 20, 8);
    a.t.pressAtPoll(5, '4');  // typed during the search: consumed there, not an answer
    a.t.answerWith("2x");
    EXPECT_EQ(a.go(), PhaseEnd::Done);
    EXPECT_EQ(a.at(10, 10), 254);
    EXPECT_EQ(a.at(10, 20), 254);
    EXPECT_EQ(a.t.clickHalfPeriods(), (std::vector<int>{400, 40, 40}));
}

// Under "/p" the choice becomes 69 after every visited position, so an
// unrecognised answer paints 69, which is asked about in turn.
TEST(AdjustmentPhase, PResetsTheChoiceTo69) {
    {
        Adjust a(Four, "/p");
        a.put(50, 50, 9);  // offset 16050
        a.t.answerWith("553");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.t.questions().size(), 3u);  // 9, then 69 twice
        EXPECT_EQ(a.at(50, 50), 1);
        EXPECT_EQ(a.t.canvas().palette[69], (platform::Rgb6{63, 0, 0}));
        EXPECT_EQ(a.ended.choice, 69);
        EXPECT_EQ(a.t.clickHalfPeriods(), (std::vector<int>{40, 40, 400, 40}));
        EXPECT_EQ(a.t.polls(), 3 * (searchTo(16050) + Pass) + Pass);
    }
    {
        // At the very first position the reset has not happened yet: the
        // starting choice 255 is painted.
        Adjust a(Four, "/p");
        a.put(1, 1, 9);
        a.t.answerWith("x");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.at(1, 1), 255);
        EXPECT_EQ(a.t.questions().size(), 1u);
    }
    {
        Adjust a(Four, "/p");
        a.put(2, 1, 9);
        a.t.answerWith("x4");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.at(2, 1), 0);
        EXPECT_EQ(a.t.questions().size(), 2u);  // 9 became 69, asked again
    }
}

// The pattern: 0 where x + y is a multiple of 2 x columnStep, 255 elsewhere.
// The second build settles value 1 with it; under "/a" without asking.
TEST(AdjustmentPhase, PatternOfEachSchemeInTheSecondBuild) {
    struct Case {
        int scheme, modulus;  // columnStep 4, 2, 2, 1
    } cases[] = {{1, 8}, {2, 4}, {3, 4}, {4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        Adjust a(Two, "/a /" + std::to_string(c.scheme));
        for (int y = 10; y < 18; ++y)
            for (int x = 10; x < 26; ++x) a.put(x, y, 1);
        a.put(9, 10, 255);
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_TRUE(a.t.questions().empty());
        EXPECT_EQ(a.t.clickHalfPeriods(), std::vector<int>{40});
        for (int y = 10; y < 18; ++y)
            for (int x = 10; x < 26; ++x)
                ASSERT_EQ(a.at(x, y), (x + y) % c.modulus == 0 ? 0 : 255) << x << ", " << y;
        EXPECT_EQ(a.at(9, 10), 255);
    }
    // Scheme 4 is a checkerboard, scheme 3 has 0 every fourth diagonal.
    Adjust a(Two, "/a /4");
    a.put(10, 10, 1), a.put(11, 10, 1), a.put(10, 11, 1), a.put(11, 11, 1);
    a.go();
    EXPECT_EQ(a.at(10, 10), 0);
    EXPECT_EQ(a.at(11, 10), 255);
    EXPECT_EQ(a.at(10, 11), 255);
    EXPECT_EQ(a.at(11, 11), 0);
}

TEST(AdjustmentPhase, ValueOneBecomesThePatternWhateverTheAnswer) {
    for (char key : {'1', '3', 'x'}) {
        SCOPED_TRACE(key);
        Adjust a(Two, "");
        a.put(20, 32, 1);  // 52: a multiple of 4
        a.put(21, 32, 1);
        a.t.answerWith(std::string(1, key));
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.t.questions().size(), 1u);
        EXPECT_EQ(a.at(20, 32), 0);
        EXPECT_EQ(a.at(21, 32), 255);
        const std::vector<int> clicks =
            key == 'x' ? std::vector<int>{40} : std::vector<int>{400, 40};
        EXPECT_EQ(a.t.clickHalfPeriods(), clicks);
    }
}

// In the second build "/a" settles only the value 1 without a key; any other
// undecided value is asked about.
TEST(AdjustmentPhase, SecondBuildWithAStillAsksAboutOtherValues) {
    Adjust a(Two, "/a");
    a.put(5, 5, 1);
    a.put(6, 5, 9);
    a.t.answerWith("3");
    EXPECT_EQ(a.go(), PhaseEnd::Done);
    EXPECT_EQ(a.t.questions().size(), 1u);
    EXPECT_EQ(a.at(5, 5), 255);  // 10 is not a multiple of 4
    EXPECT_EQ(a.at(6, 5), 0);
}

// Under "/p", a pattern just painted is followed by a block pass over block
// rows 1 to lastSampleRow (197 in scheme 3): 160 x 99 blocks, and the block
// row starting at 199 is left alone.
TEST(AdjustmentPhase, PatternUnderPIsRedrawnInBlocksDownToLastSampleRow) {
    Adjust a(Two, "/p");
    for (int y = 11; y < 15; ++y)
        for (int x = 11; x < 15; ++x) a.put(x, y, 1);  // offset 3531 first
    a.put(1, 197, 255);                                // corner of the last block row visited
    a.put(1, 199, 255);                                // corner of a block row not visited
    a.t.answerWith("1");

    EXPECT_EQ(a.go(), PhaseEnd::Done);
    EXPECT_EQ(a.t.polls(), searchTo(3531) + Pass + 160 * 99 + Pass);
    // The block pass belongs to the search that painted the pattern: it comes
    // before the short click that starts the next search.
    ASSERT_EQ(a.t.clicks().size(), 2u);
    EXPECT_EQ(a.t.clicks()[1].halfPeriod, 40);
    EXPECT_EQ(a.t.clicks()[1].atPoll, searchTo(3531) + Pass + 160 * 99);
    // Corners (11, 11) and (13, 13) have sums 22 and 26: 255; (13, 11) and
    // (11, 13) have 24: 0. Each 2 x 2 block takes its corner's colour.
    for (int y = 11; y < 15; ++y)
        for (int x = 11; x < 15; ++x) {
            const bool zeroCorner = ((x - 11) / 2 + (y - 11) / 2) % 2 == 1;
            ASSERT_EQ(a.at(x, y), zeroCorner ? 0 : 255) << x << ", " << y;
        }
    EXPECT_EQ(a.at(2, 198), 255);
    EXPECT_EQ(a.at(2, 199), 0);
    EXPECT_EQ(a.at(1, 200), 0);
    EXPECT_EQ(a.ended.choice, 69);
}

TEST(AdjustmentPhase, EscapeDuringSearchOrRepaint) {
    {
        Adjust a(Four, "");
        a.put(100, 100, 9);
        a.t.pressAtPoll(50, 27);
        EXPECT_EQ(a.go(), PhaseEnd::Escaped);
        EXPECT_EQ(a.t.polls(), 50u);
        EXPECT_TRUE(a.t.questions().empty());
        EXPECT_EQ(a.at(100, 100), 9);
    }
    {
        // The search stops at (1, 5), offset 1601; the repaint then polls
        // once per position, and Escape at its 2000th (offset 2320) comes after
        // (1, 5) and before (1, 150).
        Adjust a(Four, "");
        a.put(1, 5, 9);
        a.put(1, 150, 9);
        a.t.answerWith("4");
        a.t.pressAtPoll(searchTo(1601) + 2000, 27);
        EXPECT_EQ(a.go(), PhaseEnd::Escaped);
        EXPECT_EQ(a.t.polls(), searchTo(1601) + 2000);
        EXPECT_EQ(a.at(1, 5), 0);
        EXPECT_EQ(a.at(1, 150), 9);
        EXPECT_EQ(a.t.clickHalfPeriods(), std::vector<int>{400});
    }
}

// A real back end services its device only every so many polls, and the
// repaints count the polls in between at once. The page, the questions and
// where Escape stops must be those of polls made one by one: service n of a
// period p is poll p (n - 1) + 1.
TEST(AdjustmentPhase, PollsCountedAtOnceGiveWhatPollsOneByOneGive) {
    auto page = [](Adjust& a) {
        a.put(1, 5, 9);
        a.put(1, 150, 9);
        a.put(319, 199, 9);
        for (int x = 1; x <= 320; ++x) a.put(x, 120, 7);
        a.put(200, 3, 200);
    };
    const std::uint32_t period = 7;
    // Searched for in the order 200, 9, 7. No Escape; Escape in the first
    // search; in the first repaint; in the third, half way along row 120, so
    // that a poll miscounted before shows in how much of the row is repainted.
    for (std::uint64_t escapeService : {0u, 100u, 1500u, 29492u}) {
        SCOPED_TRACE(escapeService);
        Adjust one(Four, "");
        Adjust counted(Four, "", period);
        page(one);
        page(counted);
        one.t.answerWith("432");
        counted.t.answerWith("432");
        if (escapeService != 0) {
            one.t.pressAtPoll(period * (escapeService - 1) + 1, 27);
            counted.t.pressAtPoll(escapeService, 27);
        }
        const PhaseEnd end = one.go();
        EXPECT_EQ(end, escapeService == 0 ? PhaseEnd::Done : PhaseEnd::Escaped);
        EXPECT_EQ(counted.go(), end);
        EXPECT_TRUE(counted.t.canvas().page == one.t.canvas().page);
        EXPECT_EQ(counted.t.questions(), one.t.questions());
        EXPECT_EQ(counted.t.clickHalfPeriods(), one.t.clickHalfPeriods());
    }
}

// The search's test over a stretch: every value that is not a final level is
// found where it stands, in or after whole blocks of final levels and in the
// short tail; a stretch of final levels alone is passed over whole.
TEST(AdjustmentPhase, TheFirstValueThatIsNotAFinalLevelIsFoundInAStretch) {
    for (LevelSet levels : {Four, Two}) {
        const std::vector<std::uint8_t> finals = levels == Four
                                                     ? std::vector<std::uint8_t>{0, 1, 254, 255}
                                                     : std::vector<std::uint8_t>{0, 255};
        std::vector<std::uint8_t> stretch(200);
        for (std::size_t k = 0; k < stretch.size(); ++k)
            stretch[k] = finals[(k * 7 + k / 3) % finals.size()];
        EXPECT_EQ(firstNonFinal(levels, stretch), stretch.size());
        EXPECT_EQ(firstNonFinal(levels, {}), 0u);
        for (int value = 0; value < 256; ++value) {
            const auto v = static_cast<std::uint8_t>(value);
            for (std::size_t at : {0u, 1u, 63u, 64u, 127u, 128u, 191u, 192u, 199u}) {
                // With a later value that is never final, 70 bytes on, or
                // none past the end.
                std::vector<std::uint8_t> bytes = stretch;
                bytes[at] = v;
                const std::size_t later = at + 70;
                if (later < bytes.size()) bytes[later] = 9;
                const std::size_t expected =
                    !isFinalLevel(levels, v) ? at : std::min(later, bytes.size());
                ASSERT_EQ(firstNonFinal(levels, bytes), expected)
                    << (levels == Four ? "four" : "two") << " value " << value << " at " << at;
            }
        }
    }
}

TEST(AdjustmentPhase, AWholePageStretchFindsTheValueThatPollsOneByOneFind) {
    // Serviced as rarely as headless runs are, a search covers the page in
    // one stretch of polls, which it tests in blocks of pixels: the value that
    // is no final level must be met at its own offset wherever it stands in a
    // block, the values next to the final levels too. The page around it
    // holds every final level of the build.
    struct Case {
        LevelSet levels;
        std::int64_t offset;
        std::uint8_t value;
    } cases[] = {
        {Four, 321, 2},   {Four, 322, 253},   {Four, 353, 9},    {Four, 354, 2},
        {Four, 385, 253}, {Four, 32000, 128}, {Four, 64289, 2},  {Four, 64320, 253},
        {Two, 322, 1},    {Two, 353, 254},    {Two, 40000, 128}, {Two, 64320, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Adjust one(c.levels, "");
        Adjust stretched(c.levels, "", 1u << 16);
        for (Adjust* a : {&one, &stretched}) {
            const std::uint8_t four[] = {0, 1, 254, 255};
            for (std::int64_t o = 0; o < 65536; ++o)
                a->put(o, c.levels == Four ? four[(o * 5 / 3) % 4] : (o % 3 == 0 ? 0 : 255));
            a->put(c.offset, c.value);
            a->t.answerWith("3");
            EXPECT_EQ(a->go(), PhaseEnd::Done);
        }
        ASSERT_EQ(one.t.questions().size(), 1u);
        EXPECT_EQ(stretched.t.questions(), one.t.questions());
        EXPECT_TRUE(stretched.t.canvas().page == one.t.canvas().page);
        EXPECT_EQ(stretched.t.clickHalfPeriods(), one.t.clickHalfPeriods());
    }
}

TEST(AdjustmentPhase, InputEndedWhileWaitingForAnAnswer) {
    Adjust a(Four, "/c /a");
    a.put(30, 40, 7);
    EXPECT_EQ(a.go(), PhaseEnd::InputEnded);
    EXPECT_EQ(a.t.questions().size(), 1u);
    EXPECT_EQ(a.t.polls(), searchTo(320 * 40 + 30));
}

}  // namespace
}  // namespace pixmar

namespace pixmar {
namespace {

// A real device is read only now and then: keys that reached it during the
// last polls before a question are still unseen when the question comes.
// They belong to those polls, not to the question.
TEST(AdjustmentPhase, KeysTypedBeforeAQuestionAreNotItsAnswer) {
    {
        Adjust a(Four, "");
        a.put(10, 10, 9);
        a.t.typeUnseen('3');
        a.t.typeUnseen('1');
        a.t.answerWith("4");
        EXPECT_EQ(a.go(), PhaseEnd::Done);
        EXPECT_EQ(a.at(10, 10), 0);  // the answer "4", not the "3" typed before
        EXPECT_EQ(a.t.questions().size(), 1u);
    }
    {
        // An Escape among them ends the run as the poll that missed it would have.
        Adjust a(Four, "");
        a.put(10, 10, 9);
        a.t.typeUnseen('3');
        a.t.typeUnseen(27);
        a.t.answerWith("4");
        EXPECT_EQ(a.go(), PhaseEnd::Escaped);
        EXPECT_TRUE(a.t.questions().empty());
        EXPECT_EQ(a.at(10, 10), 9);
    }
}

}  // namespace
}  // namespace pixmar

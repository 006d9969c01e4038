// The output file: its name, its bytes, the sampling grid and Escape.
#include <gtest/gtest.h>

#include "grob/GrobWriter.h"
#include "preview/CanvasSetup.h"
#include "support/GrobDecoder.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::TestPlatform;

RunContext contextFor(LevelSet levels, int scheme, std::string name = "photo") {
    RunContext run;
    run.levelSet = levels;
    run.pictureName = std::move(name);
    run.scheme = chooseSizeScheme(scheme);
    return run;
}

std::string fileText(const TestPlatform& t, const std::string& name) {
    const auto& bytes = t.disk.at(name);
    return std::string(bytes.begin(), bytes.end());
}

TEST(GrobFileName, DollarsInTheFileNameOnlyAndTheNameWhole) {
    struct Case {
        std::string picture, output;
    } cases[] = {
        {"photo", "photo.gfx"},
        {"my_pic-2", "my$pic$2.gfx"},
        {"a__b", "a$$b.gfx"},
        {"my-dir/sub_dir/my_pic", "my-dir/sub_dir/my$pic.gfx"},
        {std::string(76, 'a'), std::string(76, 'a') + ".gfx"},
        {std::string(77, 'a'), std::string(77, 'a') + ".gfx"},
        {std::string(200, 'a') + "_b", std::string(200, 'a') + "$b.gfx"},
    };
    for (const auto& c : cases) EXPECT_EQ(makeGrobFileName(c.picture), c.output);
}

TEST(GrobFile, LengthsAndObjectLinesPerSchemeAndBuild) {
    struct Case {
        LevelSet levels;
        int scheme;
        const char* objectLine;
        std::size_t length;
        std::size_t digitsPerRow;
    } cases[] = {
        {LevelSet::FourLevels, 1, "GROB 77 132 ", 2672, 20},  // 19 + 1 + 12 + 2 x 66 x 20
        {LevelSet::FourLevels, 2, "GROB 154 132 ", 5313, 40},
        {LevelSet::FourLevels, 3, "GROB 154 198 ", 7953, 40},
        {LevelSet::FourLevels, 4, "GROB 318 396 ", 31713, 80},
        {LevelSet::TwoLevelsAndPattern, 1, "GROB 77 66 ", 1351, 20},  // 19 + 1 + 11 + 66 x 20
        {LevelSet::TwoLevelsAndPattern, 2, "GROB 154 66 ", 2672, 40},
        {LevelSet::TwoLevelsAndPattern, 3, "GROB 154 99 ", 3992, 40},
        {LevelSet::TwoLevelsAndPattern, 4, "GROB 318 198 ", 15873, 80},
    };
    for (const auto& c : cases) {
        TestPlatform t;
        RunContext run = contextFor(c.levels, c.scheme);
        GrobJob job = makeGrobJob(run);
        GrobResult result = writeGrobFile(job, c.levels, t.platform());
        EXPECT_EQ(result.end, PhaseEnd::Done);
        EXPECT_EQ(result.error, platform::FileError::None);
        std::string text = fileText(t, "photo.gfx");
        EXPECT_EQ(text.size(), c.length) << c.objectLine;
        EXPECT_EQ(text.substr(0, 20), "%%HP: T(3)A(D)F(.);\r");
        EXPECT_EQ(text.substr(20, std::string(c.objectLine).size()), c.objectLine);
        EXPECT_EQ(static_cast<std::size_t>(job.digitsPerRow), c.digitsPerRow);
        // A page of zeros is black: every bit set, every digit "F".
        EXPECT_EQ(text.find_first_not_of('F', 20 + std::string(c.objectLine).size()),
                  std::string::npos);
        EXPECT_FALSE(t.openFile().has_value());
    }
}

TEST(GrobFile, WhitePageGivesTheWorkedExampleBytes) {
    TestPlatform t;
    t.video().canvas().page.fill(255);
    RunContext run = contextFor(LevelSet::FourLevels, 3);
    writeGrobFile(makeGrobJob(run), run.levelSet, t.platform());
    const std::vector<std::uint8_t> head = {0x25, 0x25, 0x48, 0x50, 0x3A, 0x20, 0x54, 0x28, 0x33,
                                            0x29, 0x41, 0x28, 0x44, 0x29, 0x46, 0x28, 0x2E, 0x29,
                                            0x3B, 0x0D, 0x47, 0x52, 0x4F, 0x42, 0x20, 0x31, 0x35,
                                            0x34, 0x20, 0x31, 0x39, 0x38, 0x20};
    const auto& file = t.disk.at("photo.gfx");
    ASSERT_EQ(file.size(), 7953u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    EXPECT_EQ(std::count(file.begin() + 33, file.end(), '0'),
              7920);  // 2 planes x 99 rows x 40 digits
}

// "/b": the worked example in the binary form, photo.hp. Byte 8 on, nibbles
// low half first: prolog 02B1E as E 1 B 2 0; the length 15 + 7920 = 7935 =
// 01EFF as F F E 1 0; the height 198 = 000C6 as 6 C 0 0 0; the width 154 =
// 0009A as A 9 0 0 0; then the 7920 digits "0", 3960 bytes 00. With Escape at
// the first digit of a row of 99 of them, an odd count: the last nibble alone
// in its byte.
TEST(GrobFile, TheBinaryFormOfTheWorkedExample) {
    TestPlatform t;
    t.video().canvas().page.fill(255);
    RunContext run = contextFor(LevelSet::FourLevels, 3);
    run.options.binaryObject = true;
    const GrobJob job = makeGrobJob(run);
    EXPECT_EQ(job.outputName, "photo.hp");
    EXPECT_EQ(grobFileBytes(job), 3978u);  // 8 + 10 + 3960
    writeGrobFile(job, run.levelSet, t.platform());
    ASSERT_FALSE(t.disk.count("photo.gfx"));
    const auto& file = t.disk.at("photo.hp");
    ASSERT_EQ(file.size(), 3978u);
    const std::vector<std::uint8_t> head = {'H',  'P',  'H',  'P',  '4',  '8',  '-',  'E',  0x1E,
                                            0x2B, 0xF0, 0xEF, 0x01, 0xC6, 0x00, 0xA0, 0x09, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    EXPECT_EQ(std::count(file.begin() + 18, file.end(), 0), 3960);

    // A page all black: every digit F, every body byte FF; cut by Escape
    // after 99 digits, 49 bytes FF and one 0F.
    TestPlatform black;
    black.video().canvas().page.fill(0);
    black.pressAtPoll(100, 27);
    writeGrobFile(job, run.levelSet, black.platform());
    const auto& cut = black.disk.at("photo.hp");
    ASSERT_EQ(cut.size(), 18u + 50);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), cut.begin()));  // the full length stated
    EXPECT_EQ(std::count(cut.begin() + 18, cut.end(), 0xFF), 49);
    EXPECT_EQ(cut.back(), 0x0F);

    // The binary form read back as text is the text form, byte for byte.
    TestPlatform text;
    text.video().canvas().page.fill(0);
    RunContext textRun = contextFor(LevelSet::FourLevels, 3);
    writeGrobFile(makeGrobJob(textRun), textRun.levelSet, text.platform());
    TestPlatform whole;
    whole.video().canvas().page.fill(0);
    writeGrobFile(job, run.levelSet, whole.platform());
    const auto back = textOfBinaryGrob(whole.disk.at("photo.hp"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, fileText(text, "photo.gfx"));
    EXPECT_FALSE(textOfBinaryGrob(cut).has_value());  // cut short
}

TEST(GrobFile, FirstDigitOfTheWorkedExampleInEachPlane) {
    // Pixels (1,1), (3,1), (5,1), (7,1) hold 0, 255, 1, 254.
    struct Case {
        LevelSet levels;
        char dark, light;
    } cases[] = {{LevelSet::FourLevels, '5', '9'}, {LevelSet::TwoLevelsAndPattern, 'D', 0}};
    for (const auto& c : cases) {
        TestPlatform t;
        t.video().canvas().page.fill(255);
        const std::uint8_t values[] = {0, 255, 1, 254};
        for (int k = 0; k < 4; ++k) t.video().putPixel(1 + 2 * k, 1, values[k]);
        RunContext run = contextFor(c.levels, 3);
        GrobJob job = makeGrobJob(run);
        writeGrobFile(job, c.levels, t.platform());
        std::string text = fileText(t, "photo.gfx");
        std::size_t body = text.size() - static_cast<std::size_t>(job.planes * job.rowsPerPlane *
                                                                  job.digitsPerRow);
        EXPECT_EQ(text[body], c.dark);
        if (c.light) {
            EXPECT_EQ(text[body + 99 * 40], c.light);  // the light plane's first digit
        }
    }
}

TEST(GrobFile, SamplesTheGridAndPaintsTheLastPlaneBlack) {
    // Each sampled pixel gets an index from its grid position; the decoded
    // planes must give back, bit for bit, the rule of each plane. A third of
    // the pixels take every index there is (the digits are made eight pixels
    // at a time), beside the clear ones and their neighbours 0, 7 and 253.
    // The keyboard serviced at every poll, each digit then made alone, and
    // seldom, the digits then made in runs.
    for (const std::uint32_t pollsPerService : {1u, 100000u}) {
        for (LevelSet levels : {LevelSet::FourLevels, LevelSet::TwoLevelsAndPattern}) {
            for (int scheme = 1; scheme <= 4; ++scheme) {
                TestPlatform t(pollsPerService);
                RunContext run = contextFor(levels, scheme);
                GrobJob job = makeGrobJob(run);
                const std::uint8_t indexes[] = {0, 1, 254, 255, 7, 253};
                auto indexAt = [&](int r, int c) {
                    if ((r + c) % 3 == 0) return static_cast<std::uint8_t>(r * 29 + c * 13);
                    return indexes[static_cast<std::size_t>((r * 3 + c * 7 + c / 5) % 6)];
                };
                const int columns = 4 * job.digitsPerRow;
                for (int r = 0; r < job.rowsPerPlane; ++r)
                    for (int c = 0; c < columns; ++c)
                        t.video().putPixel(1 + c * job.columnStep, 1 + r * job.rowStep,
                                           indexAt(r, c));
                const platform::Canvas before = t.canvas();

                writeGrobFile(job, levels, t.platform());
                auto decoded = testing::decodeGrob(t.disk.at("photo.gfx"));
                ASSERT_TRUE(decoded.has_value());
                ASSERT_EQ(decoded->height, job.planes * job.rowsPerPlane);
                for (int plane = 0; plane < job.planes; ++plane)
                    for (int r = 0; r < job.rowsPerPlane; ++r)
                        for (int c = 0; c < columns; ++c) {
                            std::uint8_t v = indexAt(r, c);
                            bool clear = v == 255 || (levels == LevelSet::FourLevels &&
                                                      (plane == 0 ? v == 254 : v == 1));
                            ASSERT_EQ(
                                decoded->bits[static_cast<std::size_t>(
                                    plane * job.rowsPerPlane + r)][static_cast<std::size_t>(c)],
                                clear ? 0 : 1)
                                << "polls " << pollsPerService << " scheme " << scheme << " plane "
                                << plane << " row " << r << " column " << c;
                        }
                // Every sampled pixel is 0 now, and nothing else changed.
                for (std::uint32_t offset = 0; offset < platform::PageSize; ++offset) {
                    bool sampled = false;
                    for (int r = 0; r < job.rowsPerPlane && !sampled; ++r) {
                        std::int64_t rowStart = 320 * (1 + r * job.rowStep);
                        std::int64_t d = static_cast<std::int64_t>(offset) - rowStart - 1;
                        sampled = d >= 0 && d % job.columnStep == 0 && d / job.columnStep < columns;
                    }
                    ASSERT_EQ(t.canvas().page[offset], sampled ? 0 : before.page[offset])
                        << "polls " << pollsPerService << " scheme " << scheme << " offset "
                        << offset;
                }
            }
        }
    }
}

TEST(GrobFile, SchemeFourReadsColumnZeroOfTheNextRowAsTheSpareColumn) {
    TestPlatform t;
    t.video().canvas().page.fill(255);
    t.video().putPixel(0, 2, 0);  // grid column 319 of row 0 is page offset 320 x 1 + 320
    RunContext run = contextFor(LevelSet::TwoLevelsAndPattern, 4);
    writeGrobFile(makeGrobJob(run), run.levelSet, t.platform());
    auto decoded = testing::decodeGrob(t.disk.at("photo.gfx"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bits[0][319], 1);
    EXPECT_EQ(decoded->bits[0][318], 0);
    EXPECT_EQ(decoded->bits[1][319], 0);
}

TEST(GrobFile, EscapeLeavesTheDigitsWrittenBeforeItAndTheFileOpen) {
    struct Case {
        std::uint64_t poll;
        std::size_t digits;
    } cases[] = {
        {1, 0},  // before the first digit: the header and object line only
        {100, 99},
        {99 * 40 + 10, 99 * 40 + 9},  // inside the light plane: the dark plane is complete
    };
    for (const auto& c : cases) {
        TestPlatform t;
        t.pressAtPoll(c.poll, 27);
        t.pressAtPoll(c.poll - 1 + (c.poll == 1), 'x');  // other keys are swallowed
        RunContext run = contextFor(LevelSet::FourLevels, 3);
        GrobResult result = writeGrobFile(makeGrobJob(run), run.levelSet, t.platform());
        EXPECT_EQ(result.end, PhaseEnd::Escaped);
        EXPECT_EQ(t.openFile(), "photo.gfx");
        std::string text = fileText(t, "photo.gfx");
        EXPECT_EQ(text.substr(20, 13), "GROB 154 198 ");
        EXPECT_EQ(text.size(), 33 + c.digits);
    }
}

// Every pixel of the page gets its own index, none of them on a row or
// column pattern that a wrong offset could read all the same.
void fillPageWithNoise(platform::Video& video) {
    std::uint32_t state = 12345;
    for (std::uint8_t& pixel : video.canvas().page) {
        state = state * 1103515245u + 12345u;
        const std::uint8_t picks[] = {0, 1, 254, 255, 7};
        pixel = picks[(state >> 16) % 5];
    }
}

TEST(GrobFile, EscapeSeenBetweenServicingsStopsAtTheSameDigit) {
    // With the keyboard serviced every P polls, the key pushed at servicing n
    // is taken by poll (n - 1) P + 1, before digit (n - 1) P (from 0): the
    // file then holds (n - 1) P digits, and the page is painted exactly as far
    // as when every poll is serviced. Scheme 3 has 40 digits a row and
    // 99 x 40 = 3960 a plane.
    struct Case {
        std::uint32_t period;
        std::uint64_t servicing;
        std::size_t digits;
    } cases[] = {
        {64, 2, 64},        // inside the first row
        {40, 3, 80},        // at the start of a row
        {40, 100, 3960},    // at the start of the light plane
        {1000, 5, 4000},    // inside the light plane, where pixels are painted
        {7, 1132, 7917},    // three digits before the end
        {65536, 2, 65536},  // after the last digit: the run is complete
    };
    for (const auto& c : cases) {
        TestPlatform serviced(c.period);
        fillPageWithNoise(serviced.video());
        serviced.pressAtPoll(c.servicing, 27);
        RunContext run = contextFor(LevelSet::FourLevels, 3);
        GrobResult result = writeGrobFile(makeGrobJob(run), run.levelSet, serviced.platform());
        const bool complete = c.digits >= 7920;
        EXPECT_EQ(result.end, complete ? PhaseEnd::Done : PhaseEnd::Escaped) << c.period;
        // One servicing per P polls, the first at the first poll.
        EXPECT_EQ(serviced.polls(), complete ? (7920u + c.period - 1) / c.period : c.servicing);

        TestPlatform everyPoll;
        fillPageWithNoise(everyPoll.video());
        if (!complete) everyPoll.pressAtPoll(c.digits + 1, 27);
        writeGrobFile(makeGrobJob(run), run.levelSet, everyPoll.platform());
        const std::string text = fileText(serviced, "photo.gfx");
        EXPECT_EQ(text.size(), 33 + std::min<std::size_t>(c.digits, 7920)) << c.period;
        EXPECT_EQ(text, fileText(everyPoll, "photo.gfx")) << c.period;
        EXPECT_TRUE(serviced.canvas().page == everyPoll.canvas().page) << c.period;
    }
}

TEST(GrobFile, OffsetsBeyondThePageWrapAtEachRead) {
    // Grids of no size scheme, whose rows reach past either end of the page:
    // each read and each paint is at the offset modulo 65,536, as the
    // reference below computes it pixel by pixel.
    struct Case {
        std::int16_t columnStep, rowStep, rowsPerPlane, digitsPerRow;
    } cases[] = {
        {10, 101, 4, 30},  // row 2 runs from 64961 to 66151, row 3 starts at 97281
        {-3, 1, 3, 30},    // row 0 runs from 321 down to -36
        {0, 204, 2, 5},    // every pixel of a digit read at one offset, 65601 for row 1
    };
    for (const auto& c : cases) {
        TestPlatform t;
        fillPageWithNoise(t.video());
        GrobJob job;
        job.outputName = "photo.gfx";
        job.declaredWidth = static_cast<std::int16_t>(4 * c.digitsPerRow);
        job.columnStep = c.columnStep;
        job.rowStep = c.rowStep;
        job.rowsPerPlane = c.rowsPerPlane;
        job.digitsPerRow = c.digitsPerRow;
        job.planes = 2;
        job.heightField = static_cast<std::int16_t>(2 * c.rowsPerPlane);

        platform::Canvas expectedPage = t.canvas();
        std::string expectedBody;
        for (int plane = 0; plane < 2; ++plane)
            for (int r = 0; r < c.rowsPerPlane; ++r)
                for (int d = 0; d < c.digitsPerRow; ++d) {
                    int digit = 0;
                    for (int k = 0; k < 4; ++k) {
                        std::int64_t offset = 1 + 320 * (1 + r * c.rowStep) +
                                              (4 * d + k) * std::int64_t{c.columnStep};
                        auto wrapped = static_cast<std::size_t>((offset % 65536 + 65536) % 65536);
                        std::uint8_t v = expectedPage.page[wrapped];
                        bool clear = v == 255 || (plane == 0 ? v == 254 : v == 1);
                        if (plane == 1) expectedPage.page[wrapped] = 0;
                        digit |= (clear ? 0 : 1) << k;
                    }
                    expectedBody += "0123456789ABCDEF"[digit];
                }

        writeGrobFile(job, LevelSet::FourLevels, t.platform());
        const std::string text = fileText(t, "photo.gfx");
        ASSERT_GE(text.size(), expectedBody.size());
        EXPECT_EQ(text.substr(text.size() - expectedBody.size()), expectedBody) << c.columnStep;
        EXPECT_TRUE(t.canvas().page == expectedPage.page) << c.columnStep;
    }
}

TEST(GrobFile, FailuresAreReportedButThePlanesAreStillWalked) {
    TestPlatform t;
    t.createFailure = platform::FileError::AccessDenied;
    RunContext run = contextFor(LevelSet::TwoLevelsAndPattern, 1);
    t.video().canvas().page.fill(9);
    GrobResult result = writeGrobFile(makeGrobJob(run), run.levelSet, t.platform());
    EXPECT_FALSE(result.created);
    EXPECT_EQ(result.error, platform::FileError::AccessDenied);
    EXPECT_EQ(t.polls(), 66u * 20u);         // one poll per digit all the same
    EXPECT_EQ(t.video().getPixel(1, 1), 0);  // and the painting

    TestPlatform full;
    full.diskSpace = 100;
    result = writeGrobFile(makeGrobJob(run), run.levelSet, full.platform());
    EXPECT_TRUE(result.created);
    EXPECT_EQ(result.error, platform::FileError::NoSpace);
    EXPECT_EQ(full.disk.at("photo.gfx").size(), 100u);
}

}  // namespace
}  // namespace pixmar

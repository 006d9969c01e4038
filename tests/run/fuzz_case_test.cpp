// Whole runs described as the fuzz target reads them: the inputs it makes
// reach the scan, and every seed of its corpus keeps the rules of a sound run.
// (FuzzReplay.* runs the corpus and the inputs campaigns found faults with
// through the target's own entry function, as libFuzzer does at its start.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/FuzzCase.h"
#include "support/GrobDecoder.h"

namespace pixmar {
namespace {

using testing::decodeFuzzCase;
using testing::FuzzCase;
using testing::runFuzzCase;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> input(std::uint8_t mode, const std::string& options,
                                const std::string& answers, const std::string& picture = "",
                                std::uint8_t key = 0, std::uint16_t servicing = 0) {
    std::string text{static_cast<char>(mode), static_cast<char>(key),
                     static_cast<char>(servicing & 0xFF), static_cast<char>(servicing >> 8)};
    return bytesOf(text + options + '\n' + answers + '\n' + picture);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

TEST(FuzzCase, FieldsComeInTheirOrderAndMayBeCutShort) {
    FuzzCase c = decodeFuzzCase(input(1, "/c /A", "12", "xyz", 27, 0x0102));
    EXPECT_EQ(c.levels, LevelSet::TwoLevelsAndPattern);
    EXPECT_EQ(c.pressedKey, 27);
    EXPECT_EQ(c.pressedAtServicing, 1u + 0x0102);
    EXPECT_EQ(c.options, "/c /A");
    EXPECT_EQ(c.answers, "12");
    EXPECT_EQ(c.picture, bytesOf("xyz"));

    FuzzCase empty = decodeFuzzCase({});
    EXPECT_EQ(empty.levels, LevelSet::FourLevels);
    EXPECT_EQ(empty.pressedKey, 0);
    EXPECT_TRUE(empty.options.empty() && empty.answers.empty() && empty.picture.empty());

    FuzzCase noAnswers = decodeFuzzCase(bytesOf(std::string(4, '\0') + "/4"));
    EXPECT_EQ(noAnswers.options, "/4");
    EXPECT_TRUE(noAnswers.answers.empty());

    EXPECT_EQ(decodeFuzzCase(input(0, "", "123456789ab")).answers, "12345678");
}

TEST(FuzzCase, MadePicturesHaveTheHeaderAndSizeTheyDeclare) {
    struct Made {
        int widthIndex, rows, width;
    };
    for (Made m : {Made{0, 1, 320}, Made{1, 8, 640}, Made{4, 3, 960}, Made{5, 2, 1280},
                   Made{6, 1, 2560}, Made{7, 5, 336}}) {
        const auto mode = static_cast<std::uint8_t>(2 | m.widthIndex << 2 | (m.rows - 1) << 5);
        FuzzCase c = decodeFuzzCase(input(mode, "", "", "\x10\x80\xF0"));
        const auto& p = c.picture;
        ASSERT_EQ(p.size(), 1078u + static_cast<std::size_t>(m.width * m.rows)) << m.width;
        EXPECT_EQ(p[0], 'B');
        EXPECT_EQ(p[1], 'M');
        EXPECT_EQ(le32(p, 10), 1078u);
        EXPECT_EQ(le32(p, 18), static_cast<std::uint32_t>(m.width));
        EXPECT_EQ(le32(p, 22), static_cast<std::uint32_t>(m.rows));
        // Palette and pixels are the fill bytes in turn: entry 0 is 10 80 F0 0.
        EXPECT_EQ(p[54], 0x10);
        EXPECT_EQ(p[56], 0xF0);
        EXPECT_EQ(p[57], 0);
        EXPECT_TRUE(testing::declaresSmallPicture(c)) << m.width;
    }
}

TEST(FuzzCase, OnlyPicturesThatDeclareFewPixelsAreSmall) {
    // Width and height as the program reads them: the low 16 bits, signed.
    struct Declared {
        std::uint32_t width, height;
        bool small;
    };
    for (Declared d : {Declared{2560, 8, true},             // the largest made picture
                       Declared{320, 64, true},             // 20,480 pixels, the bound
                       Declared{320, 65, false},            // 20,800
                       Declared{2561, 8, false},            // 20,488
                       Declared{320, 200, false},           // a whole screen
                       Declared{70000, 4, true},            // read as 4,464: 17,856
                       Declared{0xFFFF, 0xFFFF, true},      // -1 x -1
                       Declared{0x8000, 200, true},         // a negative width
                       Declared{0x8000, 0x8000, false}}) {  // -32,768 squared
        std::vector<std::uint8_t> picture(54, 0);
        for (int i = 0; i < 4; ++i) {
            picture[18 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(d.width >> (8 * i));
            picture[22 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(d.height >> (8 * i));
        }
        FuzzCase c;
        c.picture = picture;
        EXPECT_EQ(testing::declaresSmallPicture(c), d.small) << d.width << " x " << d.height;
    }
    // Bytes that are not there read as 0: a cut header declares nothing.
    EXPECT_TRUE(testing::declaresSmallPicture(decodeFuzzCase(input(0, "", "", "BM"))));
}

TEST(FuzzCase, AMadePictureConvertsAndARawOneIsReadAsItIs) {
    // The information block stays on the page below a picture of four rows,
    // and its colours are asked about.
    auto made = runFuzzCase(decodeFuzzCase(input(2 | 3 << 5, "/c /a", "1111", "\x01\x02\x03")));
    EXPECT_EQ(made.brokenRule, std::nullopt);
    EXPECT_EQ(made.exitCode, 0);
    ASSERT_TRUE(made.output);
    auto grob = testing::decodeGrob(*made.output);
    ASSERT_TRUE(grob);
    EXPECT_EQ(grob->width, 154);
    EXPECT_EQ(grob->height, 198);

    auto raw = runFuzzCase(decodeFuzzCase(input(0, "/c /a", "", "BM")));
    EXPECT_EQ(raw.brokenRule, std::nullopt);
    EXPECT_EQ(raw.exitCode, 1);
    ASSERT_EQ(raw.errors.size(), 1u);
    EXPECT_NE(raw.errors[0].find("pic.bmp"), std::string::npos) << raw.errors[0];
    EXPECT_FALSE(raw.output);
}

TEST(FuzzCase, WordsWithoutOptionAreToldFirstAndTheRunGoesOn) {
    // As above, with two words that do nothing among the options.
    auto done =
        runFuzzCase(decodeFuzzCase(input(2 | 3 << 5, "/c photo /a /zz", "1111", "\x01\x02\x03")));
    EXPECT_EQ(done.brokenRule, std::nullopt);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.notices, 2u);  // "photo" and "/zz"
    EXPECT_EQ(done.errors.size(), 2u);
    EXPECT_TRUE(done.output);

    auto refused = runFuzzCase(decodeFuzzCase(input(0, "x\x07", "", "BM")));
    EXPECT_EQ(refused.brokenRule, std::nullopt);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.notices, 1u);
    ASSERT_EQ(refused.errors.size(), 2u);
    EXPECT_NE(refused.errors[0].find("x\\x07"), std::string::npos) << refused.errors[0];
    EXPECT_NE(refused.errors[1].find("pic.bmp"), std::string::npos) << refused.errors[1];
}

TEST(FuzzCase, APreviewIsAskedForWithItsOption) {
    auto previewed = runFuzzCase(decodeFuzzCase(input(2 | 3 << 5, "/c /a /v", "1111", "\x01\x02")));
    EXPECT_EQ(previewed.brokenRule, std::nullopt);
    EXPECT_EQ(previewed.exitCode, 0);
    ASSERT_TRUE(previewed.preview);
    EXPECT_EQ((*previewed.preview)[1], 'P');

    auto plain = runFuzzCase(decodeFuzzCase(input(2 | 3 << 5, "/c /a", "1111", "\x01\x02")));
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_FALSE(plain.preview);
}

TEST(FuzzCase, AnswersAndAPressedKeyReachTheRun) {
    // No options: every grey of the picture is asked about.
    auto asked = runFuzzCase(decodeFuzzCase(input(2, "", "1234", "\x40\x41\x42")));
    EXPECT_EQ(asked.brokenRule, std::nullopt);
    EXPECT_EQ(asked.questions, 5u);  // the fifth finds the input ended
    EXPECT_EQ(asked.exitCode, 1);

    auto escaped = runFuzzCase(decodeFuzzCase(input(2, "/c /a", "", "\x40", 27, 5)));
    EXPECT_EQ(escaped.brokenRule, std::nullopt);
    EXPECT_TRUE(escaped.escapeSeen);
    EXPECT_EQ(escaped.exitCode, 0);
    EXPECT_FALSE(escaped.output);  // Escape during the scan: nothing written

    // Escape as the second answer: the run ends there, without output.
    auto answered = runFuzzCase(decodeFuzzCase(input(2, "",
                                                     "1\x1b"
                                                     "2",
                                                     "\x40\x41\x42")));
    EXPECT_EQ(answered.brokenRule, std::nullopt);
    EXPECT_TRUE(answered.escapeSeen);
    EXPECT_EQ(answered.questions, 2u);
    EXPECT_EQ(answered.exitCode, 0);
    EXPECT_FALSE(answered.output);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The target leaves out the inputs that declare a large picture (a long scan):
// the seeds among them keep the rules as well. The others run through the
// target itself, once, at libFuzzer's start (scripts/fuzz.sh) or in
// FuzzReplay.picture_fuzz.
TEST(FuzzCase, TheSeedsTheTargetLeavesOutKeepTheRules) {
    const std::filesystem::path corpus = PIXMAR_FUZZ_CORPUS;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        ++seeds;
        const FuzzCase c = decodeFuzzCase(readFile(entry.path()));
        if (testing::declaresSmallPicture(c)) continue;
        EXPECT_EQ(runFuzzCase(c).brokenRule, std::nullopt) << entry.path().filename();
    }
    EXPECT_GT(seeds, 0) << corpus;
}

}  // namespace
}  // namespace pixmar

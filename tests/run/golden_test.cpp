// The sample picture and pictures of odd widths through both programs,
// compared byte for byte with the files the programs wrote when these were
// recorded, and each file decoded again by the tests' own GROB reader against
// the page it was sampled from.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "run/Driver.h"
#include "support/GrobDecoder.h"
#include "support/OddPictures.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

std::vector<std::uint8_t> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Golden {
    LevelSet levels;
    std::string tail;
    int scheme;
    std::string file;
};

// The page's sampling grid of each size scheme: the GROB's pixel (c, r) of a
// plane is page pixel (1 + c * columnStep, 1 + r * rowStep).
struct Grid {
    int columnStep, rowStep, width;
};
Grid gridOf(int scheme) {
    switch (scheme) {
        case 1: return {4, 3, 77};
        case 2: return {2, 3, 154};
        case 3: return {2, 2, 154};
        default: return {1, 1, 318};
    }
}

// Runs `tail` on `picture`, stored as `name`.bmp, answering any question from
// `answers`, and checks the file against `file` and the page it samples
// (which shows both tones where `bothTones` says the picture does).
void expectRecordedFile(const std::vector<std::uint8_t>& picture, const Golden& c,
                        std::string_view name, bool bothTones, std::string_view answers = {}) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> golden =
        readWhole(std::string(PIXMAR_GOLDEN_DIR) + "/" + c.file);
    ASSERT_FALSE(golden.empty());

    testing::TestPlatform t;
    t.disk[std::string(name) + ".bmp"] = picture;
    t.answerWith(std::string(answers));
    ASSERT_EQ(runProgram(t.platform(), c.levels, c.tail), 0);
    const std::string output = std::string(name) + ".gfx";
    ASSERT_TRUE(t.disk.count(output));
    EXPECT_TRUE(t.disk.at(output) == golden) << "the file differs from " << c.file;

    auto decoded = testing::decodeGrob(golden);
    ASSERT_TRUE(decoded.has_value());
    const Grid grid = gridOf(c.scheme);
    const int rows = 198 / grid.rowStep;
    const int planes = c.levels == LevelSet::FourLevels ? 2 : 1;
    EXPECT_EQ(decoded->width, grid.width);
    ASSERT_EQ(decoded->height, rows * planes);
    // Every bit, padding included, is the level of the page pixel it samples:
    // white clears both planes, light grey the first, dark grey the second.
    const platform::Canvas& page = t.pageAtCreate();
    int mismatches = 0;
    bool anyBlack = false, anyWhite = false;
    for (int plane = 0; plane < planes; ++plane)
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < 4 * decoded->digitsPerRow; ++col) {
                int level = page.getPixel(1 + col * grid.columnStep, 1 + r * grid.rowStep);
                bool clear =
                    level == 255 || (planes == 2 && (plane == 0 ? level == 254 : level == 1));
                int bit = decoded->bits[static_cast<std::size_t>(plane * rows + r)]
                                       [static_cast<std::size_t>(col)];
                if (bit != (clear ? 0 : 1)) ++mismatches;
                (bit ? anyBlack : anyWhite) = true;
            }
    EXPECT_EQ(mismatches, 0);
    if (bothTones) {
        EXPECT_TRUE(anyBlack && anyWhite) << "the picture has light and dark parts";
    }
}

TEST(Golden, TheSamplePictureGivesTheRecordedFiles) {
    const std::vector<std::uint8_t> sample = readWhole(PIXMAR_SAMPLE);
    ASSERT_FALSE(sample.empty()) << PIXMAR_SAMPLE;
    const Golden cases[] = {
        {LevelSet::FourLevels, " sample /c /a", 3, "sample-c-a.gfx"},
        {LevelSet::TwoLevelsAndPattern, " sample /c /a", 3, "sample-mono-c-a.gfx"},
        {LevelSet::FourLevels, " sample /4 /c /a /t", 4, "sample-4-c-a-t.gfx"},
        {LevelSet::TwoLevelsAndPattern, " sample /1 /c /a-2 /g", 1, "sample-mono-1-c-a-2-g.gfx"},
    };
    for (const Golden& c : cases) expectRecordedFile(sample, c, "sample", true);
}

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

// Widths that are not 320 or 640, a walk that runs into the header (320 x 150,
// 960 x 300, 400 x 1, where the information block's colour 7 is left on the
// page and asked about: answered "3"), the second build's jump (1280 wide).
// Recorded with the programs, given the same pictures and "3" on their input.
TEST(Golden, PicturesOfOddWidthsGiveTheRecordedFiles) {
    constexpr LevelSet Four = LevelSet::FourLevels;
    constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;
    struct Picture {
        std::int32_t width, height;
        const char* size;
        bool sizeFourTail;  // the fourth case: "/4 /c /a3 /t", else the second build's "/1"
    };
    const Picture pictures[] = {
        {320, 150, "320x150", true},  {336, 250, "336x250", false}, {400, 300, "400x300", true},
        {640, 480, "640x480", false}, {960, 300, "960x300", true},  {1280, 201, "1280x201", false},
        {400, 1, "400x1", true},
    };
    for (const Picture& p : pictures) {
        const std::vector<std::uint8_t> picture = testing::oddPictureBmp(p.width, p.height);
        const std::string size = p.size;
        // The name is on the page, in the information block the scan may leave.
        const std::string name =
            joined({"w", std::to_string(p.width), "h", std::to_string(p.height)});
        const std::string odd = joined({"odd-", size});
        const Golden cases[] = {
            {Four, joined({" ", name, " /c /a"}), 3, joined({odd, "-c-a.gfx"})},
            {Four, joined({" ", name, " /d"}), 3, joined({odd, "-d.gfx"})},
            {Two, joined({" ", name, " /d"}), 3, joined({odd, "-mono-d.gfx"})},
            p.sizeFourTail ? Golden{Four, joined({" ", name, " /4 /c /a3 /t"}), 4,
                                    joined({odd, "-4-c-a3-t.gfx"})}
                           : Golden{Two, joined({" ", name, " /1 /s /c /a-2 /g"}), 1,
                                    joined({odd, "-mono-1-s-c-a-2-g.gfx"})},
        };
        for (const Golden& c : cases) expectRecordedFile(picture, c, name, false, "3");
    }
}

}  // namespace
}  // namespace pixmar

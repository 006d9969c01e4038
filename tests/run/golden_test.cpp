// The sample picture through both programs, compared byte for byte with the
// files the programs wrote when these were recorded, and each file decoded
// again by the tests' own GROB reader against the page it was sampled from.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run/Driver.h"
#include "support/GrobDecoder.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

std::vector<std::uint8_t> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Golden {
    LevelSet levels;
    const char* tail;
    int scheme;
    const char* file;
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

TEST(Golden, TheSamplePictureGivesTheRecordedFiles) {
    const std::vector<std::uint8_t> sample = readWhole(PIXMAR_SAMPLE);
    ASSERT_FALSE(sample.empty()) << PIXMAR_SAMPLE;
    const Golden cases[] = {
        {LevelSet::FourLevels, " sample /c /a", 3, "sample-c-a.gfx"},
        {LevelSet::TwoLevelsAndPattern, " sample /c /a", 3, "sample-mono-c-a.gfx"},
        {LevelSet::FourLevels, " sample /4 /c /a /t", 4, "sample-4-c-a-t.gfx"},
        {LevelSet::TwoLevelsAndPattern, " sample /1 /c /a-2 /g", 1, "sample-mono-1-c-a-2-g.gfx"},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> golden =
            readWhole(std::string(PIXMAR_GOLDEN_DIR) + "/" + c.file);
        ASSERT_FALSE(golden.empty());

        testing::TestPlatform t;
        t.disk["sample.bmp"] = sample;
        ASSERT_EQ(runProgram(t.platform(), c.levels, c.tail), 0);
        ASSERT_TRUE(t.disk.count("sample.gfx"));
        EXPECT_TRUE(t.disk.at("sample.gfx") == golden) << "the file differs from " << c.file;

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
        EXPECT_TRUE(anyBlack && anyWhite) << "the sample has light and dark parts";
    }
}

}  // namespace
}  // namespace pixmar

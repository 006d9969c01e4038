// Whole runs on pictures that the library decoders read: the imported picture
// goes through the same scan and level step as a BMP of the exact layout.
#include <gtest/gtest.h>

#include "backends/codecs/LibraryCodecs.h"
#include "run/Driver.h"
#include "support/DitheredBlocks.h"
#include "support/Encoders.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::TestPlatform;

// "/d" on a grey PNG of exactly the output raster, so that each of its pixels
// is one GROB pixel: the flat patches on whole 4 x 4 blocks come out with their
// share of the upper level, as from a BMP.
TEST(ImportedRun, DitheredPngKeepsEachBlocksShareOfTheUpperLevel) {
    struct Scheme {
        int number;
        int width, height;  // the output raster: GROB width by rows per plane
    } schemes[] = {{1, 77, 66}, {2, 154, 66}, {3, 154, 99}, {4, 318, 198}};
    std::vector<testing::Rgba> greys;
    for (int i = 0; i < 256; ++i) {
        const auto g = static_cast<std::uint8_t>(i);
        greys.push_back({g, g, g});
    }
    for (LevelSet levels : {LevelSet::FourLevels, LevelSet::TwoLevelsAndPattern})
        for (const auto& s : schemes) {
            SCOPED_TRACE(::testing::Message()
                         << (levels == LevelSet::FourLevels ? "pixmar /" : "pixmar-mono /")
                         << s.number);
            const testing::IndexedPicture picture{
                s.width, s.height, greys, [&](int x, int y) {
                    return static_cast<std::uint8_t>(testing::patchAt(levels, x / 4, y / 4).grey);
                }};
            TestPlatform t;
            t.recordReads = false;
            t.disk["pic.png"] = testing::encodePng(picture, {.colourType = 0});
            codecs::LibraryCodecs decoders;
            ASSERT_EQ(runProgram(t.platform(), levels, " pic.png /d /" + std::to_string(s.number),
                                 &decoders),
                      0);
            EXPECT_TRUE(t.questions().empty());
            ASSERT_TRUE(t.disk.count("pic.gfx"));
            const auto decoded = testing::decodedLevels(t.disk.at("pic.gfx"), levels);
            ASSERT_EQ(decoded.size(), static_cast<std::size_t>(s.height));
            EXPECT_TRUE(testing::blocksHoldTheirShare(decoded, levels,
                                                      static_cast<std::size_t>(s.width / 4),
                                                      static_cast<std::size_t>(s.height / 4)));
        }
}

}  // namespace
}  // namespace pixmar

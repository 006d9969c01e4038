// The size schemes and the sampling grid they fix.
#include <gtest/gtest.h>

#include "preview/CanvasSetup.h"

namespace pixmar {
namespace {

TEST(SizeScheme, StepsFollowFromTheTargetRaster) {
    struct Case {
        int scheme;
        std::int16_t columnStep, rowStep, lastSampleRow, grobWidth, rowsPerPlane, digitsPerRow;
    } cases[] = {
        {1, 4, 3, 196, 77, 66, 20},    // 320 / 131 + 2, 200 / 64
        {2, 2, 3, 196, 154, 66, 40},   // 320 / 131, 200 / 64
        {3, 2, 2, 197, 154, 99, 40},   // 200 / 94
        {4, 1, 1, 198, 318, 198, 80},  // 320 / 131 - 1, 200 / 134
        // The whole screen: the steps of scheme 2, 64 of its 66 rows, 131 of
        // its columns brought up to 136, 17 bytes of two digits.
        {5, 2, 3, 196, 131, 64, 34},
    };
    for (const auto& c : cases) {
        SizeScheme s = chooseSizeScheme(c.scheme);
        EXPECT_EQ(s.columnStep, c.columnStep) << c.scheme;
        EXPECT_EQ(s.rowStep, c.rowStep) << c.scheme;
        EXPECT_EQ(s.lastSampleRow, c.lastSampleRow) << c.scheme;
        EXPECT_EQ(s.grobWidth, c.grobWidth) << c.scheme;
        EXPECT_EQ(s.rowsPerPlane, c.rowsPerPlane) << c.scheme;
        EXPECT_EQ(s.digitsPerRow, c.digitsPerRow) << c.scheme;
    }
}

}  // namespace
}  // namespace pixmar

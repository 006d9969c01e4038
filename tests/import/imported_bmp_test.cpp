// The in-memory BMP of an imported picture, read by the exact conversion: the
// scan puts each raster pixel's grey on its whole sampling cell, and the GROB
// samples it there, in every scheme and both builds.
#include <gtest/gtest.h>

#include "bmp/BmpReader.h"
#include "bmp/PictureScan.h"
#include "import/ImportedBmp.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "run/Options.h"
#include "support/GrobDecoder.h"
#include "support/OpenForScan.h"
#include "support/TestPlatform.h"

namespace pixmar::imports {
namespace {

using testing::TestPlatform;

// Builds in-memory pictures from synthetic rasters and checks them at three depths: the raw header
// and palette bytes, the canvas after the scan and block pass, and the decoded output of a whole
// program run. The raster that goes into the BMP also supplies the expected values. The two
// conversion tests go through schemes 1 to 4, placing raster pixel c, r on a cell whose first
// canvas pixel is 1 + c * column step, 1 + r * row step.
struct Steps {
    int column, row;
};
Steps stepsOf(int scheme) {
    const SizeScheme s = chooseSizeScheme(scheme);
    return {s.columnStep, s.rowStep};
}

// Calls the callback row by row, x running fastest, so the greys are appended in top-to-bottom
// raster order.
Raster rasterOf(int scheme, const std::function<std::uint8_t(int, int)>& grey) {
    Raster r;
    r.size = rasterSizeOf(scheme);
    for (int y = 0; y < r.size.height; ++y)
        for (int x = 0; x < r.size.width; ++x) r.grey.push_back(grey(x, y));
    return r;
}

TEST(ImportedBmp, IsTheLayoutTheExactPathReads) {
    const auto bmp = buildImportedBmp(rasterOf(3, [](int, int) { return 0; }), 3);
    // 1078 is 54 header bytes plus 256 palette entries of 4 bytes; 64000 is 320 * 200 pixels at
    // one byte each.
    ASSERT_EQ(bmp.size(), 1078u + 64000u + 1u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        // Goes from the highest byte down because BMP fields are little-endian: bytes 36 04 00 00
        // (hex) give 0x436, which is 1078.
        for (int i = n - 1; i >= 0; --i) v = v << 8 | bmp[at + static_cast<std::size_t>(i)];
        return v;
    };
    EXPECT_EQ(le(10, 4), 1078u);
    EXPECT_EQ(le(14, 4), 40u);
    EXPECT_EQ(le(18, 4), 320u);
    EXPECT_EQ(le(22, 4), 200u);
    EXPECT_EQ(le(28, 2), 8u);
    EXPECT_EQ(le(30, 4), 0u);
    for (std::size_t i = 0; i < 256; ++i) {  // entry i is grey i
        EXPECT_EQ(bmp[54 + 4 * i], i);
        EXPECT_EQ(bmp[55 + 4 * i], i);
        EXPECT_EQ(bmp[56 + 4 * i], i);
    }
}

TEST(ImportedBmp, TheScanFillsEveryCellWithItsGrey) {
    // Neighbours differ by 7 across and 13 down, modulo 256, so a cell displaced by one column or
    // row shows up as a wrong grey.
    auto grey = [](int c, int r) { return static_cast<std::uint8_t>((c * 7 + r * 13) & 255); };
    for (int scheme = 1; scheme <= 4; ++scheme) {
        SCOPED_TRACE(scheme);
        TestPlatform t;
        t.recordReads = false;
        const Raster raster = rasterOf(scheme, grey);
        t.disk["pic.bmp"] = buildImportedBmp(raster, scheme);
        RunContext run;
        run.tail = normaliseCommandTail(" pic /p /" + std::to_string(scheme));
        run.pictureName = "pic";
        run.options = readOptions(run.tail);
        run.scheme = setUpCanvas(run.levelSet, run.options, t.video());
        ASSERT_FALSE(testing::openForScan(run, t.platform()).has_value());
        ASSERT_EQ(scanPicture(run, t.platform()).end, PhaseEnd::Done);

        const Steps s = stepsOf(scheme);
        auto expected = [&](int x, int y) -> int {
            // Canvas column 0 and row 0 lie before the first cell. With a column step of 2, x = 1
            // and 2 give c = 0, and x = 3 gives c = 1.
            const int c = (x - 1) / s.column, r = (y - 1) / s.row;
            // Zero needs its own test: for steps above 1, (0 - 1) / step truncates to 0 and would
            // pass for the first cell.
            if (x == 0 || y == 0 || c >= raster.size.width || r >= raster.size.height) return 255;
            return raster.at(c, r);
        };
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (x == 0 && y == 0) continue;  // never written by the scan
                ASSERT_EQ(t.video().getPixel(x, y), expected(x, y)) << x << "," << y;
            }
        // The block pass paints each cell from its corner: nothing changes.
        std::vector<std::uint8_t> before;
        // The block pass paints on the same canvas, so its contents are copied first.
        for (int i = 0; i < 64000; ++i) before.push_back(t.video().peekCanvas(i));
        ASSERT_EQ(blockPass(run.scheme, 199, t.platform()), PhaseEnd::Done);
        for (int i = 1; i < 64000; ++i)
            ASSERT_EQ(t.video().peekCanvas(i), before[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(ImportedBmp, TheGrobHoldsEachRasterPixelAtItsPlace) {
    // Greys in the four bands of the thresholds: 0 black, 85 dark, 120 light, 200 white.
    const std::uint8_t bands[] = {0, 85, 120, 200};
    auto grey = [&](int c, int r) { return bands[(c / 3 + r / 2 + c * r) % 4]; };
    for (LevelSet levels : {LevelSet::FourLevels, LevelSet::TwoLevelsAndPattern}) {
        for (int scheme = 1; scheme <= 4; ++scheme) {
            SCOPED_TRACE(::testing::Message()
                         << (levels == LevelSet::FourLevels ? "pixmar /" : "pixmar-mono /")
                         << scheme);
            TestPlatform t;
            t.recordReads = false;
            const Raster raster = rasterOf(scheme, grey);
            t.disk["pic.bmp"] = buildImportedBmp(raster, scheme);
            ASSERT_EQ(runProgram(t.platform(), levels, " pic /c /a /" + std::to_string(scheme)), 0);
            auto decoded = testing::decodeGrob(t.disk.at("pic.gfx"));
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->width, raster.size.width);
            const int planes = levels == LevelSet::FourLevels ? 2 : 1;
            // The planes are stacked in one GROB, so row r of plane p is decoded row p * raster
            // height + r.
            ASSERT_EQ(decoded->height, raster.size.height * planes);
            const Steps s = stepsOf(scheme);
            for (int plane = 0; plane < planes; ++plane)
                for (int r = 0; r < raster.size.height; ++r)
                    for (int c = 0; c < 4 * decoded->digitsPerRow; ++c) {
                        const int g =
                            c < raster.size.width ? raster.at(c, r) : 255;  // spare columns white
                        int level = g > 150 ? 255 : g > 100 ? 254 : g > 70 ? 1 : 0;
                        if (levels == LevelSet::TwoLevelsAndPattern) {
                            // With two levels and the pattern, 85 joins black and only 120 takes
                            // the pattern.
                            level = g > 150 ? 255 : g > 100 ? 1 : 0;
                            // The middle level is the pattern, 0 where x + y is a multiple of 2s.
                            const int x = 1 + c * s.column, y = 1 + r * s.row;
                            // With both steps 1, raster 0,0 is sampled at 1,1: the sum 2 is a
                            // multiple of 2, so it is black. Raster 1,0 gives 3 and stays white.
                            if (level == 1) level = (x + y) % (2 * s.column) == 0 ? 0 : 255;
                        }
                        // A set bit is dark. Across planes 0 and 1, level 0 gives bits 1,1, level
                        // 1 gives 1,0, level 254 gives 0,1 and level 255 gives 0,0.
                        const bool clear =
                            level == 255 ||
                            (planes == 2 && (plane == 0 ? level == 254 : level == 1));
                        ASSERT_EQ(decoded->bits[static_cast<std::size_t>(
                                      plane * raster.size.height + r)][static_cast<std::size_t>(c)],
                                  clear ? 0 : 1)
                            << "plane " << plane << " raster " << c << "," << r;
                    }
        }
    }
}

}  // namespace
}  // namespace pixmar::imports

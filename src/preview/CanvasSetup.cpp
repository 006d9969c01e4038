/*
 * Derives the sampling grid from a scheme number and prepares the page and palette for a
 * conversion. setUpCanvas fixes the order: the mode switch clears the page, then the grey ramp is
 * loaded, and the level colours come last because the ramp writes all 256 entries and would
 * overwrite them.
 */
#include "preview/CanvasSetup.h"

#include <array>

#include "base/Wrap.h"

namespace pixmar {

namespace {
// The grid samples the page inside its one-pixel edge: rows 1 to 198, and
// columns 1 to 318, past which only a row's last digit may run.
constexpr std::int32_t SampledRows = platform::CanvasHeight - 2;
constexpr std::int32_t SampledColumns = platform::CanvasWidth - 2;
}  // namespace

SizeScheme chooseSizeScheme(int schemeNumber) {
    struct Row {
        std::int16_t lastColumn, lastRow, grobWidth, columnStepAdjust, rowStepAdjust;
    };
    static constexpr std::array<Row, 5> Schemes = {{
        {130, 63, 77, 2, 0},
        {130, 63, 154, 0, 0},
        {130, 93, 154, 0, 0},
        {130, 133, 318, -1, 0},
        {130, 63, 131, 0, 0},
    }};
    // A number outside 1 to 5 selects index 2, the row of scheme 3.
    const Row& row = Schemes[static_cast<std::size_t>(
        schemeNumber >= 1 && schemeNumber <= 5 ? schemeNumber - 1 : 2)];
    SizeScheme scheme;
    scheme.grobWidth = row.grobWidth;
    // 320 / 131 is 2 in whole numbers for every row, so the adjustment alone makes the step 4 in
    // scheme 1 and 1 in scheme 4.
    scheme.columnStep = wrap16(nonNegativeQuotient(platform::CanvasWidth, row.lastColumn + 1) +
                               row.columnStepAdjust);
    scheme.rowStep =
        wrap16(nonNegativeQuotient(platform::CanvasHeight, row.lastRow + 1) + row.rowStepAdjust);
    scheme.lastSampleRow = wrap16(platform::LastCanvasRow - scheme.rowStep);
    scheme.rowsPerPlane = wrap16(nonNegativeQuotient(SampledRows, scheme.rowStep));
    // Each digit covers four samples. With step 4, 318 / 16 gives 19, and one more makes 20
    // digits: 80 samples, at columns 1, 5 and so on to 317.
    scheme.digitsPerRow = wrap16(nonNegativeQuotient(SampledColumns, 4 * scheme.columnStep) + 1);
    // This must follow the general formulas, which would give 66 rows and 40 digits here.
    if (schemeNumber == 5) {
        // The whole screen: the first 64 sampled rows, and the first 131
        // sampled columns brought up to whole bytes, 17 of them.
        scheme.rowsPerPlane = 64;
        scheme.digitsPerRow = 34;
    }
    return scheme;
}

void loadGreyRamp(platform::Video& video) {
    for (int i = 0; i < 256; ++i)
        video.setPaletteEntry(static_cast<std::uint8_t>(i), i + 40, i + 40, i + 40);
}

void applyLevelPalette(LevelSet levels, platform::Video& video) {
    if (levels == LevelSet::FourLevels) {
        video.setPaletteEntry(1, 30, 20, 0);
        video.setPaletteEntry(254, 45, 35, 0);
        video.setPaletteEntry(255, 60, 50, 0);
        video.setPaletteEntry(0, 0, 0, 0);
    } else {
        // Entry 254 is not set here, so after the ramp it holds 294 & 63 = 38 on each component.
        video.setPaletteEntry(1, 40, 30, 0);
        video.setPaletteEntry(255, 60, 50, 0);
        video.setPaletteEntry(0, 0, 0, 0);
    }
}

SizeScheme setUpCanvas(LevelSet levels, const Options& options, platform::Video& video) {
    video.setGraphicsMode();
    const SizeScheme scheme = chooseSizeScheme(options.sizeScheme);
    loadGreyRamp(video);
    // Without this option the ramp stays until the adjustment phase applies the level colours
    // itself.
    if (options.thresholds) applyLevelPalette(levels, video);
    return scheme;
}

}  // namespace pixmar

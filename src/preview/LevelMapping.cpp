/*
 * Turns one step's grey into the value the scan writes, trying diffusion first, then dithering,
 * thresholds and plain bands.
 */
#include "preview/LevelMapping.h"

#include "preview/Diffusion.h"
#include "preview/Dither.h"

namespace pixmar {

std::int16_t thresholdLevel(LevelSet levels, std::int16_t grey, std::int16_t offset) {
    std::int16_t value = 0;
    if (levels == LevelSet::FourLevels) {
        // The tests run in ascending order and the last that holds wins: with offset 0, grey 120
        // becomes 1, then 254, and fails 150.
        if (grey > 70 + offset) value = 1;
        if (grey > 100 + offset) value = 254;
        if (grey > 150 + offset) value = 255;
    } else {
        // Here 1 is the middle level, which the adjustment phase later turns into a checkerboard.
        if (grey > 100 + offset) value = 1;
        if (grey > 150 + offset) value = 255;
    }
    return value;
}

std::int16_t shapeStepValue(LevelSet levels, const Options& options, std::int16_t stepValue,
                            std::int16_t greyLevel, std::int32_t canvasOffset,
                            const SizeScheme& scheme) {
    std::int16_t value = stepValue;
    // Under "/e" the scan writes the grey itself, shifted by the offset and
    // limited to 0..255; the levels and "/g" come after the scan.
    if (options.diffusion) return diffusionGrey(greyLevel, options.thresholdOffset);
    if (options.paletteGrey) {
        if (options.dither)
            value = ditherLevel(levels, greyLevel, options.thresholdOffset, canvasOffset,
                                scheme.columnStep, scheme.rowStep);
        else if (options.thresholds)
            value = thresholdLevel(levels, greyLevel, options.thresholdOffset);
        else
            value = static_cast<std::int16_t>(greyLevel / 10);
    }
    // Comes last so that it acts on bands too: greys 10 to 19 give band 1, written as 0 under
    // "/g".
    return exchangeDarkest(options, value);
}

}  // namespace pixmar

#include "preview/Dither.h"

namespace pixmar {

namespace {

// Page offset of column 1 of row 1, where the GROB's sampling grid starts.
constexpr std::uint32_t GridOrigin = 321;

// v / step for a sampling step, 0 for a step of 0. The scan needs two of these
// at every step, and the schemes' steps are 1 to 4: for those the division is
// by a constant, which costs a multiplication instead of a division.
constexpr std::uint32_t perStep(std::uint32_t v, std::int16_t step) {
    switch (step) {
        case 1: return v;
        case 2: return v / 2;
        case 3: return v / 3;
        case 4: return v / 4;
        default: return step > 0 ? v / static_cast<std::uint32_t>(step) : 0;
    }
}

}  // namespace

DitherCell ditherCell(std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep) {
    // The page is addressed modulo 65,536: offsets past 64,000 and below 0
    // fall on the page like any other.
    const std::uint32_t q = static_cast<std::uint16_t>(
        (static_cast<std::uint32_t>(canvasOffset) - GridOrigin) & 0xFFFFu);
    return {static_cast<int>(perStep(q % 320, columnStep) % 4),
            static_cast<int>(perStep(q / 320, rowStep) % 4)};
}

DitherTone ditherTone(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset) {
    std::int32_t v = std::int32_t{grey} - thresholdOffset;
    v = v < 0 ? 0 : v > 255 ? 255 : v;

    if (levels == LevelSet::FourLevels) {
        // Tones 0, 85, 170, 255 for the levels 0, 1, 254, 255; 255 lies at the
        // top of the last span, k = 2, f = 16.
        constexpr std::int16_t Level[4] = {0, 1, 254, 255};
        const std::int32_t k = v >= 170 ? 2 : v >= 85 ? 1 : 0;
        const std::int32_t lo = 85 * k, hi = lo + 85;
        return {Level[k], Level[k + 1], (v - lo) * 16 / (hi - lo)};
    }
    // Tones 0 and 255 for the levels 0 and 255.
    return {0, 255, v * 16 / 255};
}

std::int16_t ditherLevel(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset,
                         std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep) {
    const DitherTone tone = ditherTone(levels, grey, thresholdOffset);
    const DitherCell cell = ditherCell(canvasOffset, columnStep, rowStep);
    return tone.f > BayerMatrix[cell.j][cell.i] ? tone.upper : tone.lower;
}

}  // namespace pixmar

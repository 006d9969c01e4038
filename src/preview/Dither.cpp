#include "preview/Dither.h"

namespace pixmar {

namespace {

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
        (static_cast<std::uint32_t>(canvasOffset) - DitherGrid::Origin) & 0xFFFFu);
    return {static_cast<int>(perStep(q % DitherGrid::RowLength, columnStep) % 4),
            static_cast<int>(perStep(q / DitherGrid::RowLength, rowStep) % 4)};
}

DitherGrid::DitherGrid(std::int16_t columnStep, std::int16_t rowStep)
    : cellWidth_(columnStep > 0 ? columnStep : 0) {
    for (std::uint32_t x = 0; x < RowLength; ++x) {
        const std::uint32_t i = perStep(x, columnStep) % 4;
        for (std::size_t j = 0; j < entries_.size(); ++j) entries_[j][x] = BayerMatrix[j][i];
    }
    for (std::uint32_t y = 0; y < rows_.size(); ++y)
        rows_[y] = static_cast<std::uint8_t>(perStep(y, rowStep) % 4);
}

std::int16_t ditherLevel(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset,
                         std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep) {
    const DitherTone tone = ditherTone(levels, grey, thresholdOffset);
    const DitherCell cell = ditherCell(canvasOffset, columnStep, rowStep);
    return showsUpper(tone, BayerMatrix[cell.j][cell.i]) ? tone.upper : tone.lower;
}

}  // namespace pixmar

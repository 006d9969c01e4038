#include "preview/Dither.h"

#include <array>

#include "base/Wrap.h"

namespace pixmar {

namespace {

// Page offset of column 1 of row 1, where the GROB's sampling grid starts.
constexpr std::int64_t GridOrigin = 321;

// The levels a dithered step can take and the tone each one stands for.
struct LevelTones {
    std::array<std::int32_t, 4> tone;
    std::array<std::int16_t, 4> level;
    std::size_t count;
};

constexpr LevelTones FourLevelTones = {{0, 85, 170, 255}, {0, 1, 254, 255}, 4};
constexpr LevelTones TwoLevelTones = {{0, 255, 0, 0}, {0, 255, 0, 0}, 2};

}  // namespace

DitherCell ditherCell(std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep) {
    // The page is addressed modulo 65,536: offsets past 64,000 and below 0
    // fall on the page like any other.
    const auto q = static_cast<std::uint16_t>((std::int64_t{canvasOffset} - GridOrigin) & 0xFFFF);
    const std::int64_t x = q % 320, y = q / 320;
    return {static_cast<int>(truncatingDivide(x, columnStep) % 4),
            static_cast<int>(truncatingDivide(y, rowStep) % 4)};
}

std::int16_t ditherLevel(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset,
                         std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep) {
    const LevelTones& t = levels == LevelSet::FourLevels ? FourLevelTones : TwoLevelTones;

    std::int32_t v = std::int32_t{grey} - thresholdOffset;
    v = v < 0 ? 0 : v > 255 ? 255 : v;

    // The last level is never k: 255 is the top of the last span, f = 16.
    std::size_t k = 0;
    while (k + 2 < t.count && t.tone[k + 1] <= v) ++k;
    const std::int32_t lo = t.tone[k], hi = t.tone[k + 1];
    const std::int32_t f = (v - lo) * 16 / (hi - lo);

    const DitherCell cell = ditherCell(canvasOffset, columnStep, rowStep);
    const std::uint8_t entry =
        BayerMatrix[static_cast<std::size_t>(cell.j)][static_cast<std::size_t>(cell.i)];
    return f > entry ? t.level[k + 1] : t.level[k];
}

}  // namespace pixmar

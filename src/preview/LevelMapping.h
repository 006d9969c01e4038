// What the scan draws for one step: the grey level brought to the final levels
// ("/c" with "/a", by thresholds or, under "/d", by ordered dithering) or to a
// grey band ("/c" alone), the "/g" exchange of the two darkest values, and the
// "/t" thickening of black.
#pragma once

#include <cstdint>

#include "base/RunContext.h"
#include "platform/Video.h"

namespace pixmar {

// The level of a grey level under "/a": the value of the highest threshold the
// grey level is strictly above (70, 100, 150 for 1, 254, 255 with four levels;
// 100, 150 for 1, 255 with two), each shifted by the offset; 0 below them all.
std::int16_t thresholdLevel(LevelSet levels, std::int16_t grey, std::int16_t offset);

// "/g": the two darkest values, 0 and 1, exchanged; every other value as it is.
inline std::int16_t exchangeDarkest(const Options& options, std::int16_t value) {
    if (!options.swapDarkest) return value;
    return value == 1 ? std::int16_t{0} : value == 0 ? std::int16_t{1} : value;
}

// The value the scan writes for this step: the level mapping on the "/c" path
// and the "/g" exchange. A pure function of its arguments. Only the dithered
// level step ("/d") looks at where the step lands, `canvasOffset` on the
// sampling grid of `scheme`; every other value depends on the step's byte alone.
std::int16_t shapeStepValue(LevelSet levels, const Options& options, std::int16_t stepValue,
                            std::int16_t greyLevel, std::int32_t canvasOffset,
                            const SizeScheme& scheme);

// "/t": a value 0 is also written above, to the left and above-left of
// `canvasOffset`, whether or not the scan then writes the step itself.
// thickenBlackAt is the same for a run known to have "/t".
inline void thickenBlackAt(std::int16_t value, std::int32_t canvasOffset, platform::Video& video) {
    if (value >= 1) return;
    auto black = static_cast<std::uint8_t>(value & 0xFF);
    video.pokeCanvas(std::int64_t{canvasOffset} - platform::CanvasWidth, black);
    video.pokeCanvas(std::int64_t{canvasOffset} - 1, black);
    video.pokeCanvas(std::int64_t{canvasOffset} - platform::CanvasWidth - 1, black);
}
inline void thickenBlack(const Options& options, std::int16_t value, std::int32_t canvasOffset,
                         platform::Video& video) {
    if (options.thicken) thickenBlackAt(value, canvasOffset, video);
}

}  // namespace pixmar

/*
 * Spreads the colour of each block's corner pixel over the block, in place on the page, polling
 * the keyboard before each block is painted. Escape stops the pass at once and leaves the blocks
 * painted so far.
 */
#include "preview/BlockPass.h"

#include <algorithm>

namespace pixmar {

PhaseEnd blockPass(const SizeScheme& scheme, std::int32_t lastRowStart,
                   platform::Platform& platform) {
    const std::int32_t w = scheme.columnStep;
    const std::int32_t h = scheme.rowStep;
    platform::Video& video = platform.video;
    if (w == 1 && h == 1) {
        // A block of one pixel already has its own colour: only the polls
        // remain, 319 a row, those that can only count down counted at once.
        platform::Keyboard& keyboard = platform.keyboard;
        // The same count the loops below would reach with steps of 1: lastRowStart 198 gives 319 *
        // 198 = 63162 polls.
        std::uint64_t left =
            lastRowStart < 1 ? 0 : std::uint64_t{319} * static_cast<std::uint64_t>(lastRowStart);
        while (left > 0) {
            if (keyboard.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
            --left;
            // Capped by what remains, so that left cannot wrap below 0 and no poll beyond the pass
            // is counted.
            const auto quiet =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(left, keyboard.quietPolls()));
            keyboard.countQuietPolls(quiet);
            left -= quiet;
        }
        return PhaseEnd::Done;
    }
    platform::PollRun polls(platform.keyboard);
    for (std::int32_t y = 1; y <= lastRowStart; y += h) {
        for (std::int32_t x = 1; x <= 319; x += w) {
            if (polls.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
            std::uint8_t colour = video.getPixel(x, y);
            for (std::int32_t dy = 0; dy < h; ++dy)
                for (std::int32_t dx = 0; dx < w; ++dx) video.putPixel(x + dx, y + dy, colour);
        }
    }
    return PhaseEnd::Done;
}

}  // namespace pixmar

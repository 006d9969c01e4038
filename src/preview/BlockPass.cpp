#include "preview/BlockPass.h"

#include <algorithm>
#include <cstdint>

namespace pixmar {

PhaseEnd blockPass(const SizeScheme& scheme, std::int32_t lastRowStart,
                   platform::Platform& platform) {
    const std::int32_t w = scheme.columnStep;
    const std::int32_t h = scheme.rowStep;
    platform::Video& video = platform.video;
    if (w == 1 && h == 1) {
        // A block of one pixel already has its own colour: only the polls
        // remain, one per pixel of rows 1 to lastRowStart, columns 1 to 319.
        // Those that can only count down are counted in runs; the others are
        // made one by one.
        platform::Keyboard& keyboard = platform.keyboard;
        std::uint64_t remaining = 319 * static_cast<std::uint64_t>(std::max(0, lastRowStart));
        while (remaining > 0) {
            const auto quiet =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, keyboard.quietPolls()));
            keyboard.countQuietPolls(quiet);
            remaining -= quiet;
            if (remaining == 0) break;
            if (keyboard.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
            --remaining;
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

#include "preview/BlockPass.h"

namespace pixmar {

PhaseEnd blockPass(const SizeScheme& scheme, std::int32_t lastRowStart,
                   platform::Platform& platform) {
    const std::int32_t w = scheme.columnStep;
    const std::int32_t h = scheme.rowStep;
    platform::Video& video = platform.video;
    platform::PollRun polls(platform.keyboard);
    if (w == 1 && h == 1) {
        // A block of one pixel already has its own colour: only the polls remain.
        for (std::int32_t y = 1; y <= lastRowStart; ++y)
            for (std::int32_t x = 1; x <= 319; ++x)
                if (polls.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
        return PhaseEnd::Done;
    }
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

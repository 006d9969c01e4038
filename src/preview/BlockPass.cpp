#include "preview/BlockPass.h"

#include <algorithm>

namespace pixmar {

PhaseEnd blockPass(const SizeScheme& scheme, std::int32_t lastRowStart,
                   platform::Platform& platform) {
    const std::int32_t w = scheme.columnStep;
    const std::int32_t h = scheme.rowStep;
    platform::Video& video = platform.video;
    platform::Keyboard& keyboard = platform.keyboard;
    // One poll before each block: blocks of `w` x `h` pixels from (1, 1), of
    // which `perRow` start in columns 1 to 319 and `rows` rows start in rows 1
    // to `lastRowStart`, each painted in the colour of its top left pixel.
    const std::uint64_t perRow = static_cast<std::uint64_t>((319 - 1) / w + 1);
    const std::uint64_t rows =
        lastRowStart < 1 ? 0 : static_cast<std::uint64_t>((lastRowStart - 1) / h + 1);
    auto paint = [&](std::uint64_t from, std::uint64_t to) {
        // A block of one pixel already has its own colour: only the polls remain.
        if (w == 1 && h == 1) return to;
        auto x = static_cast<std::int32_t>(1 + static_cast<std::int64_t>(from % perRow) * w);
        auto y = static_cast<std::int32_t>(1 + static_cast<std::int64_t>(from / perRow) * h);
        for (std::uint64_t block = from; block < to; ++block) {
            const std::uint8_t colour = video.getPixel(x, y);
            for (std::int32_t dy = 0; dy < h; ++dy)
                for (std::int32_t dx = 0; dx < w; ++dx) video.putPixel(x + dx, y + dy, colour);
            x += w;
            if (x > 319) {
                x = 1;
                y += h;
            }
        }
        return to;
    };
    const std::uint64_t blocks = perRow * rows;
    const std::uint64_t stop = keyboard.pollEach(0, blocks, paint, [&](std::uint64_t at) {
        if (keyboard.pollKey() == EscapeKeyText) return false;
        paint(at, at + 1);
        return true;
    });
    if (stop < blocks) return PhaseEnd::Escaped;
    return PhaseEnd::Done;
}

}  // namespace pixmar

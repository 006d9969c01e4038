/*
 * Turns a window size into a whole-number scale and a centred rectangle, trying 4:3 pixels first
 * and square ones when those do not fit.
 */
#include "backends/window/WindowLayout.h"

#include <algorithm>

#include "platform/Canvas.h"

namespace pixmar::platform {

namespace {
constexpr int WideFactor = 5;  // 4:3 pixels: 5 screen pixels across ...
constexpr int TallFactor = 6;  // ... for 6 down
}  // namespace

PageRect pageRectFor(int windowWidth, int windowHeight) {
    int across = 1;
    int down = 1;
    // Both divisions round down: 1920 x 1080 gives min(1, 0) = 0, so square pixels with factor
    // min(6, 5) = 5, a page of 1600 x 1000 at (160, 40).
    const int fourThirds = std::min(windowWidth / (CanvasWidth * WideFactor),
                                    windowHeight / (CanvasHeight * TallFactor));
    if (fourThirds >= 1) {
        across = WideFactor * fourThirds;
        down = TallFactor * fourThirds;
    } else {
        across = down =
            std::max(1, std::min(windowWidth / CanvasWidth, windowHeight / CanvasHeight));
    }
    const int width = CanvasWidth * across;
    const int height = CanvasHeight * down;
    return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

}  // namespace pixmar::platform

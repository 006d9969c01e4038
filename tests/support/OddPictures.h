// The pictures of the odd-width golden files: classic 8-bit BMPs of a grey
// palette, made from a formula so that the test builds the same bytes the
// programs were given when the files were recorded. A slope across the width,
// a band that steps down the rows, and a disc drawn in the inverse tones give
// every level, edges in both directions and smooth tones for the dither.
#pragma once

#include <cstdint>
#include <vector>

#include "BmpWriter.h"

namespace pixmar::testing {

inline std::uint8_t oddPictureIndex(std::int32_t width, std::int32_t height, std::int32_t x,
                                    std::int32_t y) {
    const std::int32_t slope = width > 1 ? x * 220 / (width - 1) : 0;
    const std::int32_t band = (y / 8) % 4 * 12;
    std::int32_t v = slope + band;
    const std::int32_t dx = 2 * x - width, dy = 2 * y - height;
    const std::int32_t radius = (width < height ? width : height) * 2 / 3;
    if (dx * dx + dy * dy < radius * radius) v = 255 - v;
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline std::vector<std::uint8_t> oddPictureBmp(std::int32_t width, std::int32_t height) {
    return tools::encodeBmp(tools::makePicture(width, height, [=](std::int32_t x, std::int32_t y) {
        return oddPictureIndex(width, height, x, y);
    }));
}

}  // namespace pixmar::testing

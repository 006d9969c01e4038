// A page for the terminal's pixel encoders: runs of several lengths, single
// pixels and many colours in a band, over a palette of distinct colours.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Canvas.h"

namespace pixmar::testing {

inline std::unique_ptr<platform::Canvas> patternedCanvas() {
    auto canvas = std::make_unique<platform::Canvas>();
    for (int i = 0; i < 256; ++i)
        canvas->palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                                        static_cast<std::uint8_t>((i * 7) % 64),
                                                        static_cast<std::uint8_t>(63 - i % 64)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            canvas->putPixel(x, y,
                             static_cast<std::uint8_t>(y < 50    ? (x / 37 + y / 9) * 11
                                                       : y < 120 ? (x * 13 + y * 7) % 256
                                                                 : (x % 3 == 0 ? 254 : 1)));
    return canvas;
}

}  // namespace pixmar::testing

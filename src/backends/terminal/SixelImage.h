// The page as a sixel image, the graphics of DEC terminals (xterm -ti vt340,
// mlterm, foot, WezTerm, Konsole).
//
// An image is a device control string:
//
//   ESC P 0 ; 1 ; 0 q            sixel data follows; pixels not drawn stay as they are
//   " 1 ; 1 ; W ; H              raster: square pixels, W x H screen pixels
//   # n ; 2 ; r ; g ; b          colour register n, red, green, blue in percent
//   then bands of six screen rows, top to bottom; in each, for every colour
//   of the band:
//   # n                          select register n
//   c c c ... or ! k c           one character per column, 63 + six bits (bit
//                                0 the band's top row): where the colour is;
//                                ! k c repeats c k times
//   $                            back to the band's first column, next colour
//   -                            next band
//   ESC \                        end
//
// Register n is palette entry n: no colour is dithered or merged, each palette
// entry keeps its own register. A 6-bit component v is sent as the percent
// nearest to v / 63, which tells every one of the 64 levels apart.
//
// The picture is the page scaled by a whole number: screen pixel (x, y) shows
// page pixel (x / scale, y / scale).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Canvas.h"

namespace pixmar::platform {

// The percent a 6-bit colour component is sent as.
constexpr int sixelPercent(std::uint8_t v) { return (v * 100 + 31) / 63; }

class SixelEncoder {
public:
    // Appends the image of screen rows [top, bottom) of the page at `scale`,
    // all 320 * scale columns wide. `top` should be a multiple of 6 for the
    // bands to fall where a whole image's would.
    void encode(const Canvas& canvas, int scale, int top, int bottom, std::string& out);

private:
    // Records the colours of the band of `rows` screen rows from `bandTop` in
    // the arrays below; returns how many colours it has.
    std::size_t gatherBand(const Canvas& canvas, int scale, int bandTop, int rows);
    // Appends the band's sixels, colour by colour, and clears the arrays.
    void appendBand(std::size_t colours, int scale, std::string& out);

    // Per palette entry, the six bits of each page column in the band.
    std::array<std::array<std::uint8_t, CanvasWidth>, 256> bits_{};
    std::array<bool, 256> inBand_{};
    std::array<std::uint16_t, 256> first_{};       // the first and last page column of
    std::array<std::uint16_t, 256> last_{};        // each colour in the band
    std::array<std::uint8_t, 256> bandColours_{};  // in the order they first come
};

}  // namespace pixmar::platform

// The picture fitted into the output raster of a size scheme: whole, upright,
// in proportion (the calculator's pixels are square), centred on white.
//
// The fitted picture covers a whole number of raster pixels, fw x fh, the
// largest that keeps the picture's proportions within half a pixel, with the
// white bands split evenly (the odd pixel after it, to the right or below).
// Each raster pixel is the average of the picture pixels it covers, partly
// covered ones by their share, taken in linear light: the sRGB coded greys
// are decoded, averaged and coded again to the nearest code.
#pragma once

#include <cstdint>
#include <vector>

#include "import/GreyPicture.h"

namespace pixmar::imports {

struct RasterSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const RasterSize&, const RasterSize&) = default;
};

// The GROB's width by its rows per plane: 77 x 66, 154 x 66, 154 x 99,
// 318 x 198 and 131 x 64 for the schemes 1 to 5.
RasterSize rasterSizeOf(int sizeScheme);

// The size the picture takes in the raster (each side at least 1). Inline, so
// that the decoder module can ask it before it chooses a reduced decode.
inline RasterSize fittedSize(std::uint64_t width, std::uint64_t height, RasterSize raster) {
    const auto rw = static_cast<std::uint64_t>(raster.width);
    const auto rh = static_cast<std::uint64_t>(raster.height);
    if (width == 0 || height == 0 || rw == 0 || rh == 0) return {};
    // Picture and raster sides stay below 2^32 and 2^10: the products cannot wrap.
    auto rounded = [](std::uint64_t num, std::uint64_t den) { return (2 * num + den) / (2 * den); };
    auto within = [](std::uint64_t v, std::uint64_t most) {
        return v < 1 ? 1 : v > most ? most : v;
    };
    if (width * rh >= height * rw)
        return {raster.width, static_cast<std::int32_t>(within(rounded(height * rw, width), rh))};
    return {static_cast<std::int32_t>(within(rounded(width * rh, height), rw)), raster.height};
}

struct Raster {
    RasterSize size;
    std::vector<std::uint8_t> grey;  // size.width * size.height, top row first

    std::uint8_t at(std::int32_t x, std::int32_t y) const {
        return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                    static_cast<std::size_t>(x)];
    }
};

// `picture` (at least one pixel) stretched onto `fitted` pixels centred in a
// raster of `size`; the rest of the raster white. `fitted` comes from
// fittedSize, of this picture or of the larger one it was decoded from. With
// `inverse` ("/i") each fitted grey g becomes 255 - g; the bands stay white.
Raster fitPicture(const GreyPicture& picture, RasterSize size, RasterSize fitted,
                  bool inverse = false);

// The same with the picture's own proportions.
Raster fitPicture(const GreyPicture& picture, RasterSize size);

// sRGB: a coded grey to linear light 0..1, and linear light to the nearest code.
double linearOf(std::uint8_t coded);
std::uint8_t codedOf(double linear);

}  // namespace pixmar::imports

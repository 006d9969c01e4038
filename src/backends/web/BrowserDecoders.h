// PNG, JPEG, GIF, WebP and whatever else the browser reads (AVIF included),
// decoded by the browser itself for the import: createImageBitmap with the
// picture's own orientation and no colour-space conversion, drawn on the
// ground the import asks for (white, black under "/i"), and its pixels read
// back in strips of rows into the grey picture (GreyPicture.h).
//
// The browser turns a picture upright as it decodes it; the import expects a
// JPEG as stored, and turns it by its EXIF orientation itself, so such a
// JPEG is turned back here first. A large JPEG is reduced as the library
// decoder reduces it, to the smallest M/8 of its size that is still at least
// the size it takes once fitted (jpegReducedSize), decoded so where the
// browser can (WebCodecs' ImageDecoder decodes a JPEG reduced in the DCT, as
// the library does), else decoded whole and then reduced; every other picture keeps
// its full size, so that lossless pictures come out as they do natively.
// The browser does not tell a file cut short from a damaged one: both are
// damaged here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "import/LibraryDecoders.h"
#include "import/PictureFit.h"

namespace pixmar::platform {

class BrowserDecoders final : public imports::LibraryDecoders {
public:
    imports::LibraryDecodeResult decode(const imports::LibraryDecodeRequest& request) override;
};

// The orientation that undoes `orientation` (1 to 8, Orientation.h): the
// quarter turns 6 and 8 undo each other, every other one undoes itself.
constexpr int inverseOrientation(int orientation) {
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

// The size a JPEG's frame header gives (its first SOF segment), as stored;
// empty when no frame header comes before the first scan.
std::optional<imports::RasterSize> jpegFrameSize(std::span<const std::uint8_t> file);

// The size a stored width x height JPEG is decoded at for `raster`: the
// smallest M/8 of each side (rounded up) that keeps both at least as large as
// the fitted picture, side by side in the stored orientation.
inline imports::RasterSize jpegReducedSize(std::int64_t width, std::int64_t height,
                                           imports::RasterSize raster, bool axesSwapped) {
    if (width <= 0 || height <= 0) return {};
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const imports::RasterSize fitted =
        axesSwapped ? imports::fittedSize(h, w, raster) : imports::fittedSize(w, h, raster);
    const auto needWidth = static_cast<std::uint64_t>(axesSwapped ? fitted.height : fitted.width);
    const auto needHeight = static_cast<std::uint64_t>(axesSwapped ? fitted.width : fitted.height);
    std::uint64_t m = 1;
    while (m < 8 && ((w * m + 7) / 8 < needWidth || (h * m + 7) / 8 < needHeight)) ++m;
    return {static_cast<std::int32_t>((w * m + 7) / 8), static_cast<std::int32_t>((h * m + 7) / 8)};
}

}  // namespace pixmar::platform

// The fitted raster as the exact conversion reads it: an in-memory BMP of
// 320 x 200, 8 bits, 40-byte header, pixels at 1078, whose palette entry i is
// grey i (blue = green = red = i), so that with or without "/c" index and
// grey level are the same number.
//
// The GROB samples page pixel (1 + c * columnStep, 1 + r * rowStep) for raster
// pixel (c, r); the block pass paints its whole cell, columns
// 1 + c * columnStep .. (c + 1) * columnStep and rows 1 + r * rowStep ..
// (r + 1) * rowStep, from that corner. Every pixel of the cell gets the
// raster pixel's grey, so the preview shows the raster with or without "/p".
// The cells of the four schemes lie within columns 1 to 319 and rows 1 to
// 198, where the scan of a 320 x 200 picture shows file pixel (x, y), counted
// from the top row, at page pixel (x, y).
//
// Everything else is white: file column 0 (which the scan shows at page column
// 0, two rows lower, read by the spare GROB column of scheme 4), the byte just
// past the pixel data (read by the scan's first step, shown at page pixel
// (0, 1)), page rows 0 and 199, and the spare columns past the declared width.
// Only page pixel (0, 0), which the scan never writes, keeps what the page
// held; no GROB cell reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "import/PictureFit.h"
#include "platform/Canvas.h"

namespace pixmar::imports {

// The page's size: the scan draws a picture of it pixel for pixel.
inline constexpr std::int32_t ImportedWidth = platform::CanvasWidth;
inline constexpr std::int32_t ImportedHeight = platform::CanvasHeight;

// The raster's pixel (0, 0) goes to the first cell; raster pixels whose cell
// would leave the page are dropped.
std::vector<std::uint8_t> buildImportedBmp(const Raster& raster, int sizeScheme);

}  // namespace pixmar::imports

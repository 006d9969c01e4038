// Error diffusion onto the final levels, the level step under "/e".
//
// The scan writes each pixel's grey v = grey - thresholdOffset, limited to
// 0..255, in place of a level. After it, the diffusion runs over the GROB's
// raster: the page positions the GROB writer samples for one plane, in the
// order it reads them, rows top to bottom, each left to right, the spare
// columns that fill a row's last digit included (4 x digitsPerRow wide, one
// pixel (c, r) at page offset (1 + c columnStep) + 320 (1 + r rowStep), taken
// modulo 65,536). Only the positions that the scan wrote take part: any other
// keeps its value and neither takes nor gives error.
//
// At each raster pixel, u = v + e (e the error it has been given, 0 at the
// start); the pixel takes the level whose tone is nearest to u:
//
//   levels   pixmar        0    1  254  255
//            pixmar-mono   0            255
//   tones    pixmar        0   85  170  255
//            pixmar-mono   0            255
//
// (below 0 nearest to 0, above 255 to 255; an integer u never lies halfway).
// err = u - that tone, q = err / 8 truncated toward zero, and q is added to
// the error of the neighbours (x+1, y), (x+2, y), (x-1, y+1), (x, y+1),
// (x+1, y+1) and (x, y+2) that lie in the raster: Atkinson's six eighths, the
// rest dropped, which keeps the contrast on a small screen. "/g" then
// exchanges black and dark grey at the pixel.
//
// Every other position that the scan wrote takes the level of the tone
// nearest to its own v (and "/g"), without diffusion; the block pass then
// paints each sampling block in its top-left pixel's level, the raster's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/RunContext.h"
#include "platform/Video.h"

namespace pixmar {

// What the scan writes for a grey under "/e": grey - offset, limited to 0..255.
inline std::int16_t diffusionGrey(std::int16_t grey, std::int16_t thresholdOffset) {
    const std::int32_t v = std::int32_t{grey} - thresholdOffset;
    return static_cast<std::int16_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The level of the tone nearest to `u`.
std::uint8_t nearestLevel(LevelSet levels, std::int32_t u);

// How the diffusion is worked out, each way to the same levels: pixel by
// pixel, a few rows side by side (Scalar); or 16 rows at once in the 8-bit
// lanes of vectors, with AVX2's instructions (Avx2Lanes), on x86 processors
// that have them.
enum class DiffusionPath { Scalar, Avx2Lanes };

// The paths that this build can take on this processor, Scalar first and the
// fastest last.
std::vector<DiffusionPath> diffusionPaths();
DiffusionPath fastestDiffusionPath();

// The diffusion over a raster of `width` x `height` greys, row by row, as
// above; `takesPart` (the same size) says which pixels take part. Returns the
// levels, "/g" not applied; a pixel that takes no part keeps its grey. A path
// that this processor cannot take is replaced by the fastest it can.
std::vector<std::uint8_t> diffuseRaster(LevelSet levels, std::span<const std::uint8_t> greys,
                                        std::span<const std::uint8_t> takesPart, int width,
                                        int height, DiffusionPath path = fastestDiffusionPath());

// The whole step on the page after the scan: the raster diffused, every other
// written position brought to its nearest level, "/g" on both. `written` holds
// 1 at each page offset the scan wrote (ScanEnd::written).
void diffuseOntoLevels(const RunContext& run, std::span<const std::uint8_t> written,
                       platform::Video& video, DiffusionPath path = fastestDiffusionPath());

}  // namespace pixmar

// BMP pictures of every common layout, decoded to grey (GreyPicture.h).
//
//   offset  bytes  field
//   0       2      "BM"
//   10      4      pixel data offset
//   14      4      info header size: 12 (OS/2 1.x), 16 or 64 (OS/2 2.x),
//                  40, 52, 56 (Windows), 108 (V4) or 124 (V5)
//   18      2 / 4  width: 16 bits unsigned in a 12-byte header, else 32 bits signed
//   20 / 22 2 / 4  height: the same; negative for rows stored top row first
//   24 / 28 2      bits per pixel: 1, 2, 4, 8 (palette), 16, 24, 32
//   30      4      compression (headers of 20 bytes and more):
//                  0 none, 1 RLE8 (8 bits), 2 RLE4 (4 bits),
//                  3 bit fields, 6 bit fields with alpha (16 and 32 bits)
//   46      4      palette entries used, 0 for all (headers of 36 bytes and more)
//   54      12/16  red, green, blue (and alpha) masks of bit fields: inside
//                  the header from 52 bytes on, else right after it
//   14 + header    palette: 3 bytes per entry (blue, green, red) after a
//                  12-byte header, else 4 (blue, green, red, reserved)
//
// Rows are padded to 4 bytes, bottom row first unless the height is negative.
// Without bit fields, 16 bits are 5-5-5 and 32 bits 8-8-8 with the top byte
// unused; only an alpha mask brings transparency, which is laid on white.
// Palette indexes past the palette read as black; pixels an RLE stream skips
// (by its move code, or by ending rows early) are white, as transparent.
// Every read is bounds checked: pixel data or an RLE stream that ends early
// is refused as truncated.
#pragma once

#include <cstdint>
#include <span>

#include "import/GreyPicture.h"

namespace pixmar::imports {

// Transparency, and what an RLE stream leaves undrawn, is laid on `ground`
// (GreyPicture.h).
DecodeOutcome decodeBmp(std::span<const std::uint8_t> file, std::uint8_t ground = 255);

}  // namespace pixmar::imports

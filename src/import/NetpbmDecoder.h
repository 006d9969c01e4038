// Netpbm pictures decoded to grey (GreyPicture.h):
//
//   P1 / P4   bitmap, plain (digits) / raw (8 pixels a byte, leftmost in the
//             high bit); 1 is black
//   P2 / P5   grey, plain / raw
//   P3 / P6   colour (red, green, blue), plain / raw
//   P7        PAM: WIDTH, HEIGHT, DEPTH 1 to 4, MAXVAL and ENDHDR lines (and
//             TUPLTYPE, which is not needed); a depth of 2 or 4 has alpha as
//             its last channel; in a depth of 1 with MAXVAL 1, 1 is white
//
// Header numbers are separated by white space and "#" comments; raw samples
// start after the one white-space byte that ends the header. Maximum values
// run up to 65535; raw samples above 255 take two bytes, most significant
// first. Samples above the maximum count as the maximum. Only the first
// picture of a file is read.
#pragma once

#include <cstdint>
#include <span>

#include "import/GreyPicture.h"

namespace pixmar::imports {

// Transparency (the alpha of a PAM) is laid on `ground` (GreyPicture.h).
DecodeOutcome decodeNetpbm(std::span<const std::uint8_t> file, std::uint8_t ground = 255);

}  // namespace pixmar::imports

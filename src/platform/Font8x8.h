// The project's own 8 x 8 character set for text drawn on the graphics page.
//
// Each glyph is eight rows, top row first; in a row, bit 7 is the leftmost
// pixel. Printable ASCII (32..126) and the shade blocks 176..178 are drawn;
// every other code shows as a blank cell.
#pragma once

#include <array>
#include <cstdint>

namespace pixmar::platform {

using Glyph = std::array<std::uint8_t, 8>;

const Glyph& glyphFor(std::uint8_t code);

}  // namespace pixmar::platform

// How a picture is turned to be upright: the EXIF orientation a JPEG carries.
//
//   value  the stored picture, shown upright     stored (0, 0) ends up
//   1      as it is                              top left
//   2      mirrored left to right                top right
//   3      turned half a turn                    bottom right
//   4      mirrored top to bottom                bottom left
//   5      mirrored along the main diagonal      top left
//   6      turned a quarter turn clockwise       top right
//   7      mirrored along the other diagonal     bottom right
//   8      turned a quarter turn anticlockwise   bottom left
//
// A JPEG holds the value in an APP1 "Exif" segment before its first scan: a
// TIFF header ("II" little-endian or "MM" big-endian, 42, the offset of the
// first directory), then the first directory's 12-byte entries, of which tag
// 0x0112 (a SHORT) is the orientation.
#pragma once

#include <cstdint>
#include <span>

#include "import/GreyPicture.h"

namespace pixmar::imports {

// 1 to 8; 1 when the file holds no valid orientation.
int jpegOrientation(std::span<const std::uint8_t> file);

// True for the orientations (5 to 8) that exchange width and height.
constexpr bool swapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture turned upright.
GreyPicture orientPicture(GreyPicture picture, int orientation);

}  // namespace pixmar::imports

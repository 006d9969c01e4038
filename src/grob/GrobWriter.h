// The output: an HP48 graphic object in the calculator's ASCII transfer form.
//
//   "%%HP: T(3)A(D)F(.);"   19 bytes, the transfer header
//   CR                       1 byte (13), no line feed
//   "GROB "                  5 bytes
//   width " " height " "     decimal, no sign, no padding
//   body                     planes x R rows x N digits, no separators,
//                            nothing after the last digit
//
// The page is sampled on the grid of the size scheme (SizeScheme in
// base/RunContext.h): R = rowsPerPlane rows of N = digitsPerRow digits. Four
// neighbouring grid columns make one uppercase hexadecimal digit, the leftmost
// in bit 0.
//
// Four levels write two planes, the dark one first (255 and 254 clear) then the
// light one (255 and 1 clear); two levels write one plane (255 clear). Every
// other index is a set bit. In the last plane each sampled pixel is painted 0
// right after it is read, which shows the progress on the page.
//
// Under "/b" the same object goes out in the calculator's binary transfer
// form instead, as NAME.hp:
//
//   "HPHP48-E"               8 bytes
//   the object's nibbles,    two to a byte, the first of each pair in the low
//                            half; a last odd nibble padded with 0:
//     prolog 02B1E           5 nibbles, lowest first (bytes 8..10 hold
//                            1E 2B then the low nibble 0)
//     length                 5 nibbles, lowest first: 15 + the body's nibbles
//     height, width          5 nibbles each, lowest first
//     body                   the text's digits in their order, from byte 18
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

// The picture name with "_" and "-" turned into "$" in its last path component
// (the directory part stays as typed), ".gfx" appended; the name is used
// whole, however long.
// `binary` ("/b") gives ".hp" in place of ".gfx".
std::string makeGrobFileName(const std::string& pictureName, bool binary = false);

struct GrobJob {
    std::string outputName;
    std::int16_t declaredWidth = 0;
    std::int16_t columnStep = 0;
    std::int16_t rowStep = 0;
    std::int16_t rowsPerPlane = 0;  // R
    std::int16_t digitsPerRow = 0;  // N
    int planes = 0;
    std::int16_t heightField = 0;  // R x planes
    bool binary = false;           // "/b": the binary transfer form
};

GrobJob makeGrobJob(const RunContext& run);

// The length of the complete file: the header line, the object line and
// planes x R x N digits (7953 bytes in scheme 3 with two planes); in the
// binary form 8 bytes, then 20 + planes x R x N nibbles packed in bytes.
std::uint32_t grobFileBytes(const GrobJob& job);

// The binary form of an object of `job`'s size whose body starts with
// `digits` (uppercase hexadecimal, all of it when the object is complete).
std::string binaryGrobObject(const GrobJob& job, std::string_view digits);

// The text form of a binary object, the transfer header and object line
// included: what the calculator makes of it. Empty when the bytes are not a
// whole binary GROB.
std::optional<std::string> textOfBinaryGrob(std::span<const std::uint8_t> file);

struct GrobResult {
    PhaseEnd end = PhaseEnd::Done;  // Done, or Escaped with the file as far as it got
    bool created = false;
    platform::FileError error =
        platform::FileError::None;  // the first failure of create, write or close
};

// Creates and writes the file; one key poll per digit. On Escape the file is
// left open with every digit produced before it; the run closes it at its end.
GrobResult writeGrobFile(const GrobJob& job, LevelSet levels, platform::Platform& platform);

}  // namespace pixmar

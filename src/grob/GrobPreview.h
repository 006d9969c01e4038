// The GROB as the calculator shows it, for a look on the computer: "/v" writes
// it beside the ".gfx" as a PNG, the output's name with ".png" appended.
//
// The picture is read back from the written file itself, so that it shows
// exactly what reaches the calculator. Of each row only the declared width is
// shown (the spare columns up to a whole byte are not), and each calculator
// pixel becomes 3 x 3 pixels of the PNG. With one plane a set bit is black and
// a clear one white. With two planes the calculator shows the first (dark)
// plane twice as long as the second (light) one, so a pixel set in both is
// black, in the dark plane only dark grey (85), in the light plane only light
// grey (170), and in neither white.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "grob/GrobWriter.h"
#include "platform/Services.h"

namespace pixmar {

inline constexpr int PreviewScale = 3;

struct GrobPicture {
    int width = 0;                   // the declared width
    int height = 0;                  // rows per plane
    std::vector<std::uint8_t> grey;  // width x height, row by row, 0 black to 255 white
};

// The picture of a ".gfx" file of `planes` stacked planes (1 or 2); empty when
// the bytes are not such a file: header, object line and a body of exactly
// height x whole-byte rows of uppercase hexadecimal digits, the height a
// multiple of the planes.
std::optional<GrobPicture> readGrobPicture(std::span<const std::uint8_t> file, int planes);

// Each pixel repeated `factor` times across and down.
GrobPicture scaledPicture(const GrobPicture& picture, int factor);

// The output's name with ".png" appended: "photo.gfx.png".
std::string previewFileName(const std::string& outputName);

// Reads the written output of `job` back through the files service and writes
// its picture, scaled by PreviewScale, as the PNG. Empty when all went well,
// else the French message that tells what failed.
std::optional<std::string> writeGrobPreview(const GrobJob& job, platform::Files& files);

}  // namespace pixmar

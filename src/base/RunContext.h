// The record of everything the phases of one run share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Keyboard.h"

namespace pixmar {

// The option text, after the picture's name: at most 80 characters, A to Z
// lower-cased, leading blanks removed, one blank appended when shorter than 80
// (run/CommandLine.h makes it).
struct CommandTail {
    std::string text;
};

// The one build setting: `pixmar` works with four final levels and writes two
// planes; `pixmar-mono` with two levels plus a pattern for the middle tone.
enum class LevelSet { FourLevels, TwoLevelsAndPattern };

// Option answers. The tail never changes during a run, so every question has
// the same answer whenever it is asked; they are asked once, at start-up.
struct Options {
    int sizeScheme = 3;        // "/1" .. "/5", the highest given wins
    bool paletteGrey = false;  // "/c": a grey level from the palette for every pixel (also
                               // brought by "/d" and "/i")
    bool thresholds = false;   // "/a": that grey cut into the final levels by thresholds, whose
                               // colours are shown from the start (also brought by "/a-3" .. "/a4"
                               // and by "/d")
    std::int16_t thresholdOffset = 0;  // the shift of the thresholds, from "/a-3" .. "/a4"
    bool dither = false;               // "/d": the grey dithered onto the final levels in place of
                                       // the thresholds (brings "/c" and "/a" with it)
    bool inverse = false;  // "/i": every grey g turned into 255 - g before any level step (brings
                           // "/c"): the palette greys of a picture the scan reads as it is, the
                           // fitted greys of an imported one, which the import inverts itself
    bool brightnessClasses = false;  // "/s": each pixel replaced by a brightness class 0 to 5
    bool swapDarkest = false;        // "/g": black and dark grey exchanged
    bool thicken = false;            // "/t": black spread up and to the left
    bool blockPass = false;          // "/p": the page redrawn in blocks before the questions
    bool fit = false;                // "/f": any picture fitted whole, whatever its layout
    bool picturePreview = false;     // "/v": the GROB also written as a PNG beside it
    bool binaryObject = false;       // "/b": NAME.hp, the binary transfer form, for NAME.gfx
    bool diffusion = false;  // "/e": the scan writes greys, then error diffusion over the GROB's
                             // raster makes the levels (brings "/c" and "/a", wins over "/d";
                             // "/s" and "/t" are off under it)
    friend bool operator==(const Options&, const Options&) = default;
};

// The sampling grid and output size chosen by "/1" to "/5": the one place
// that says where the page is sampled. The GROB's pixel (c, r) of a plane is
// page pixel (1 + c * columnStep, 1 + r * rowStep), for r below rowsPerPlane
// and c below 4 * digitsPerRow.
struct SizeScheme {
    std::int16_t grobWidth = 0;      // the width written into the GROB header
    std::int16_t columnStep = 0;     // horizontal distance between two samples
    std::int16_t rowStep = 0;        // vertical distance between two samples
    std::int16_t lastSampleRow = 0;  // 199 - rowStep, the bound of the row loops
    std::int16_t rowsPerPlane = 0;   // 198 / rowStep grid rows
    // 318 / (4 * columnStep) + 1 hexadecimal digits of four grid columns per row:
    // the declared width rounded up to whole bytes. In scheme 4 the last digit's
    // columns run to page column 320, which is column 0 of the next page row.
    std::int16_t digitsPerRow = 0;
};

struct PictureInfo {
    std::string fileName;           // the file read, as named on disk: NAME.bmp or NAME as found
    std::int16_t width = 0;         // file bytes 18..19
    std::int16_t height = 0;        // file bytes 22..23
    std::int16_t scale = 0;         // width / 320, never negative
    std::int32_t expectedSize = 0;  // width * height + 1078, the last step of the scan
    std::int32_t offsetLimit = 0;   // scale * 64000, the highest offset the scan writes
};

// The key text every polling phase compares with: Escape ends the run.
inline constexpr platform::KeyText EscapeKeyText = std::uint8_t{27};

struct RunContext {
    LevelSet levelSet = LevelSet::FourLevels;
    CommandTail tail;
    std::string pictureName;
    // The picture name as typed, which the picture is looked up by; empty: the
    // picture name.
    std::string typedPictureName;
    // What the output is named from: the picture name, or, when the picture
    // was found under the name as given (photo.png), that name without its
    // extension. Empty: the picture name.
    std::string outputStem;
    Options options;
    SizeScheme scheme;
    PictureInfo picture;
};

// How a phase that polls the keyboard ended.
enum class PhaseEnd { Done, Escaped, InputEnded };

}  // namespace pixmar

// Ordered dithering onto the final levels, the level step under "/d".
//
// Thresholds cut a photo's smooth tones into flat areas. Under "/d" each grey
// level lies instead between the tones of two neighbouring levels, and takes
// the upper one in as many cells of a 4 x 4 Bayer matrix as its distance from
// the lower tone calls for. Each of the 16 entries stands for the middle of its
// sixteenth of the interval: entry B shows the upper level where
//
//   (v - lo) x 32 > (2 B + 1) x (hi - lo)
//
// so a tone equal to a level's tone gives that level everywhere, and a flat
// tone's mean comes out within a sixteenth of a step of the tone itself (a
// rule that cut at the sixteenths' lower ends would put every flat tone half a
// step too dark: a flat 254 in pixmar-mono as a grid of black dots).
//
//   levels   pixmar        0    1  254  255
//            pixmar-mono   0            255
//   tones    pixmar        0   85  170  255
//            pixmar-mono   0            255
//
// The middle level of pixmar-mono takes no part: the adjustment phase turns
// every 1 into its checkerboard, and the matrix's lower half lies exactly on
// the checkerboard's black squares, so dark tones would come out solid black
// and light ones solid white.
//
// The cell is taken on the output raster, not on the page. The GROB's sampling
// grid starts at page column 1 of row 1 (offset 321) and reads one pixel every
// `columnStep` x `rowStep`, so all page pixels of one sampling cell get the
// same matrix entry, and neighbouring samples neighbouring entries:
//
//   q = (canvasOffset - 321) modulo 65,536
//   i = (q mod 320) / columnStep mod 4      j = (q / 320) / rowStep mod 4
//
// Scheme 4's last grid column, which reads column 0 of the next page row,
// lands at q mod 320 = 319 of its own row: in its own place.
#pragma once

#include <array>
#include <cstdint>

#include "base/RunContext.h"
#include "platform/Canvas.h"

namespace pixmar {

// The matrix entry 0..15 of a cell, row `j`, column `i`.
inline constexpr std::uint8_t BayerMatrix[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// Column `i` and row `j` of the matrix cell that holds the step's page offset.
struct DitherCell {
    int i = 0;
    int j = 0;
    friend bool operator==(const DitherCell&, const DitherCell&) = default;
};

// `columnStep` and `rowStep` are those of a size scheme, 1 or more; a step of 0
// puts every position in column (or row) 0.
DitherCell ditherCell(std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep);

// The matrix entry of the cell of every page offset for one size scheme, as
// ditherCell gives it, worked out once per page column and per page row: the
// scan looks it up at every step, without a division by the steps.
class DitherGrid {
public:
    DitherGrid(std::int16_t columnStep, std::int16_t rowStep);

    // Page offset of column 1 of row 1, where the GROB's sampling grid starts.
    static constexpr std::uint32_t Origin = platform::Canvas::pixelOffset(1, 1);
    static constexpr std::uint32_t RowLength = platform::CanvasWidth;

    // The scan's steps walk the page one offset down at a time. The grid's
    // rows of 320 offsets start at 321 (page column 1 of row 1 to column 0 of
    // row 2, and so on): from `canvasOffset` down, the offsets of its grid row
    // are the columns `column` down to 0, whose entries are `(*entries)[column]`
    // down to `(*entries)[0]`; the offset below column 0 starts the row above.
    // The entries are those of matrix row `matrixRow`: column x lies in cell
    // (x / cellWidth()) mod 4 of it.
    struct Row {
        const std::array<std::uint8_t, RowLength>* entries = nullptr;
        std::uint32_t column = 0;
        std::uint8_t matrixRow = 0;
    };
    Row rowAt(std::int32_t canvasOffset) const {
        const std::uint32_t q = (static_cast<std::uint32_t>(canvasOffset) - Origin) & 0xFFFFu;
        const std::uint8_t matrixRow = rows_[q / RowLength];
        return {&entries_[matrixRow], q % RowLength, matrixRow};
    }

    // Along a grid row the entries go by cells of the matrix row,
    // `cellWidth()` columns each: the scheme's `columnStep`, 0 when every
    // column lies in cell 0.
    std::int16_t cellWidth() const { return cellWidth_; }

    std::uint8_t entryAt(std::int32_t canvasOffset) const {
        const Row row = rowAt(canvasOffset);
        return (*row.entries)[row.column];
    }

private:
    // The entry of each page column in each of the four matrix rows, and the
    // matrix row of each page row (q / 320 runs up to 65,535 / 320 = 204).
    std::array<std::array<std::uint8_t, RowLength>, 4> entries_{};
    std::array<std::uint8_t, (platform::PageSize - 1) / RowLength + 1> rows_{};
    std::int16_t cellWidth_ = 1;
};

// Where a grey level lies between the two levels it is dithered onto:
//   v = grey - thresholdOffset, limited to 0..255 (a negative offset brightens);
//   k = the highest level whose tone is at most v, but not the last level;
//   lo and hi the tones of the levels k and k + 1.
// It depends on the grey level alone, not on where the step lands.
struct DitherTone {
    std::int16_t lower = 0;  // level k
    std::int16_t upper = 0;  // level k + 1
    std::int32_t above = 0;  // v - lo, 0 .. span
    std::int32_t span = 0;   // hi - lo: 85 in pixmar, 255 in pixmar-mono
    friend bool operator==(const DitherTone&, const DitherTone&) = default;
};
// Inline: the scan works it out for each of the 256 bytes before the walk,
// and a call that returns the four fields through memory costs more than
// the few instructions it makes.
inline DitherTone ditherTone(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset) {
    std::int32_t v = std::int32_t{grey} - thresholdOffset;
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    const auto u = static_cast<std::uint32_t>(v);

    if (levels == LevelSet::FourLevels) {
        // Tones 0, 85, 170, 255 for the levels 0, 1, 254, 255; 255 lies at the
        // top of the last span, k = 2. The span is counted, not chosen
        // by branches: a photo's greys change from step to step, and a branch
        // that guesses wrong costs more than the whole level step.
        static constexpr std::int16_t Level[4] = {0, 1, 254, 255};
        const std::uint32_t k = std::uint32_t{u >= 85} + std::uint32_t{u >= 170};
        return {Level[k], Level[k + 1], static_cast<std::int32_t>(u - 85 * k), 85};
    }
    // Tones 0 and 255 for the levels 0 and 255.
    return {0, 255, static_cast<std::int32_t>(u), 255};
}

// Whether the cell of matrix entry `entry` (0..15) shows the upper level of
// `tone`. The entries that do are those below some count, 0 to 16: the lower
// level shows where the upper does not.
inline bool showsUpper(const DitherTone& tone, int entry) {
    return tone.above * 32 > (2 * entry + 1) * tone.span;
}

// How many entries show the upper level of `tone`: entry B does when B is
// below this count.
inline std::uint8_t upperEntries(const DitherTone& tone) {
    int count = 0;
    for (int entry = 0; entry < 16; ++entry) count += showsUpper(tone, entry) ? 1 : 0;
    return static_cast<std::uint8_t>(count);
}

// The final level drawn for one step: the upper level where the matrix entry of
// the step's cell shows it, else the lower. A pure function of its arguments.
std::int16_t ditherLevel(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset,
                         std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep);

}  // namespace pixmar

// Ordered dithering onto the final levels, the level step under "/d".
//
// Thresholds cut a photo's smooth tones into flat areas. Under "/d" each grey
// level lies instead between the tones of two neighbouring levels, and takes
// the upper one in as many cells of a 4 x 4 Bayer matrix as its distance from
// the lower tone calls for: 17 steps between two neighbouring levels, a tone
// equal to a level's tone giving that level everywhere.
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

    std::uint8_t entryAt(std::int32_t canvasOffset) const {
        const std::uint32_t q = (static_cast<std::uint32_t>(canvasOffset) - 321u) & 0xFFFFu;
        return entries_[rows_[q / 320]][q % 320];
    }

    // The entries of `canvasOffset`, `canvasOffset - 1`, `canvasOffset - 2` and
    // so on in turn, the places of a scan's steps along one row, with no
    // division but where a page row is crossed.
    class Walk {
    public:
        Walk(const DitherGrid& grid, std::int32_t canvasOffset) : grid_(grid) {
            seek((static_cast<std::uint32_t>(canvasOffset) - 321u) & 0xFFFFu);
        }
        std::uint8_t entry() const { return (*row_)[x_]; }
        void next() {
            if (x_ > 0)
                --x_;
            else
                seek((y_ * 320u - 1u) & 0xFFFFu);
        }

    private:
        void seek(std::uint32_t q) {
            x_ = q % 320;
            y_ = q / 320;
            row_ = &grid_.entries_[grid_.rows_[y_]];
        }
        const DitherGrid& grid_;
        const std::array<std::uint8_t, 320>* row_ = nullptr;
        std::uint32_t x_ = 0;
        std::uint32_t y_ = 0;
    };

private:
    // The entry of each page column in each of the four matrix rows, and the
    // matrix row of each page row (q / 320 runs up to 65,535 / 320 = 204).
    std::array<std::array<std::uint8_t, 320>, 4> entries_{};
    std::array<std::uint8_t, 205> rows_{};
};

// Where a grey level lies between the two levels it is dithered onto:
//   v = grey - thresholdOffset, limited to 0..255 (a negative offset brightens);
//   k = the highest level whose tone is at most v, but not the last level;
//   f = (v - lo) x 16 / (hi - lo), truncated, 0..16, where lo and hi are the
//       tones of the levels k and k + 1.
// It depends on the grey level alone, not on where the step lands.
struct DitherTone {
    std::int16_t lower = 0;  // level k
    std::int16_t upper = 0;  // level k + 1
    std::int32_t f = 0;      // in how many of the 16 cells the upper level shows
    friend bool operator==(const DitherTone&, const DitherTone&) = default;
};
DitherTone ditherTone(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset);

// The final level drawn for one step: the upper level when f is greater than
// the matrix entry of the step's cell, else the lower. A pure function of its
// arguments.
std::int16_t ditherLevel(LevelSet levels, std::int16_t grey, std::int16_t thresholdOffset,
                         std::int32_t canvasOffset, std::int16_t columnStep, std::int16_t rowStep);

}  // namespace pixmar

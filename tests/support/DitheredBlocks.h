// The whole-run check of "/d": a picture of flat grey patches, each on whole
// 4 x 4 blocks of output pixels, read back from the GROB as final levels; in
// every block the matrix puts the upper level on exactly f of the 16 pixels.
// The shares are worked out by hand below, not by the dithering's code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/RunContext.h"
#include "support/GrobDecoder.h"

namespace pixmar::testing {

// The final level of every pixel of a decoded file, [grid row][grid column]:
// pixmar's two planes give 0 (set in both), 1 (dark plane only), 254 (light
// plane only) and 255; pixmar-mono's one plane 0 and 255. Empty when the file
// is no GROB.
inline std::vector<std::vector<int>> decodedLevels(const std::vector<std::uint8_t>& file,
                                                   LevelSet levels) {
    auto decoded = decodeGrob(file);
    if (!decoded) return {};
    const int planes = levels == LevelSet::FourLevels ? 2 : 1;
    const std::size_t rows = static_cast<std::size_t>(decoded->height / planes);
    std::vector<std::vector<int>> out(rows);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < decoded->bits[r].size(); ++c) {
            const int dark = decoded->bits[r][c];
            if (planes == 1) {
                out[r].push_back(dark ? 0 : 255);
                continue;
            }
            const int light = decoded->bits[rows + r][c];
            out[r].push_back(dark && light ? 0 : dark ? 1 : light ? 254 : 255);
        }
    return out;
}

// A flat grey and the two levels it is dithered onto, with the number of
// pixels of each 4 x 4 block that show the upper one. From the tones (0, 85,
// 170, 255 in pixmar; 0, 255 in pixmar-mono), d = grey - lower tone and
// span = upper tone - lower tone: the entries B with (2B + 1) x span < 32 d,
// that is as many as there are odd numbers up to 31 below 32 d / span.
struct Patch {
    int grey, lower, upper, count;
};
inline constexpr Patch FourLevelPatches[] = {
    {0, 0, 1, 0},         // black
    {1, 0, 1, 0},         // 32 / 85 = 0.38
    {3, 0, 1, 1},         // 96 / 85 = 1.13: 1
    {6, 0, 1, 1},         // 192 / 85 = 2.26: 1
    {42, 0, 1, 8},        // 1344 / 85 = 15.8: 1 .. 15
    {43, 0, 1, 8},        // 1376 / 85 = 16.2: 1 .. 15
    {78, 0, 1, 15},       // 2496 / 85 = 29.4: 1 .. 29
    {84, 0, 1, 16},       // 2688 / 85 = 31.6: 1 .. 31
    {85, 1, 254, 0},      // the tone of 1
    {86, 1, 254, 0},      // d 1: 32 / 85
    {128, 1, 254, 8},     // d 43, as 43
    {169, 1, 254, 16},    // d 84, as 84
    {170, 254, 255, 0},   // the tone of 254
    {200, 254, 255, 6},   // d 30: 960 / 85 = 11.3, 1 .. 11
    {254, 254, 255, 16},  // d 84, as 84
    {255, 254, 255, 16},  // white
};
inline constexpr Patch TwoLevelPatches[] = {
    {0, 0, 255, 0},     // black
    {7, 0, 255, 0},     // 224 / 255 = 0.88
    {8, 0, 255, 1},     // 256 / 255 = 1.004: 1
    {16, 0, 255, 1},    // 512 / 255 = 2.01: 1
    {100, 0, 255, 6},   // 3200 / 255 = 12.5: 1 .. 11
    {127, 0, 255, 8},   // 4064 / 255 = 15.9: 1 .. 15
    {128, 0, 255, 8},   // 4096 / 255 = 16.06: 1 .. 15
    {200, 0, 255, 13},  // 6400 / 255 = 25.1: 1 .. 25
    {239, 0, 255, 15},  // 7648 / 255 = 29.99: 1 .. 29
    {247, 0, 255, 15},  // 7904 / 255 = 30.996: 1 .. 29
    {248, 0, 255, 16},  // 7936 / 255 = 31.1: 1 .. 31
    {255, 0, 255, 16},  // white
};

// The patches laid diagonally, block (bx, by) taking patch (bx + by) modulo
// their number, so that every patch meets every other's neighbours.
inline const Patch& patchAt(LevelSet levels, int bx, int by) {
    const std::span<const Patch> patches = levels == LevelSet::FourLevels
                                               ? std::span<const Patch>(FourLevelPatches)
                                               : std::span<const Patch>(TwoLevelPatches);
    return patches[static_cast<std::size_t>(bx + by) % patches.size()];
}

// Every block (bx, by) with bx < blockColumns and by < blockRows of `levels`
// holds only the two levels of its patch, as `exchange` turns them ("/g"), and
// the upper one on exactly the patch's count of pixels. The first cell to take
// the upper level is the block's top-left pixel (entry 0), the last its
// bottom-left (entry 15).
inline ::testing::AssertionResult blocksHoldTheirShare(
    const std::vector<std::vector<int>>& levels, LevelSet set, std::size_t blockColumns,
    std::size_t blockRows, const std::function<int(int)>& exchange = [](int l) { return l; }) {
    if (levels.size() < 4 * blockRows) return ::testing::AssertionFailure() << "too few rows";
    for (std::size_t by = 0; by < blockRows; ++by)
        for (std::size_t bx = 0; bx < blockColumns; ++bx) {
            const Patch& p = patchAt(set, static_cast<int>(bx), static_cast<int>(by));
            const int lower = exchange(p.lower), upper = exchange(p.upper);
            auto at = [&](std::size_t dx, std::size_t dy) {
                return levels[4 * by + dy][4 * bx + dx];
            };
            int count = 0;
            for (std::size_t dy = 0; dy < 4; ++dy)
                for (std::size_t dx = 0; dx < 4; ++dx) {
                    if (at(dx, dy) != lower && at(dx, dy) != upper)
                        return ::testing::AssertionFailure()
                               << "grey " << p.grey << " block " << bx << "," << by << " gives "
                               << at(dx, dy);
                    count += at(dx, dy) == upper;
                }
            if (count != p.count)
                return ::testing::AssertionFailure() << "grey " << p.grey << " block " << bx << ","
                                                     << by << ": " << count << " of " << p.count;
            if ((p.count == 1 && at(0, 0) != upper) || (p.count == 15 && at(0, 3) != lower))
                return ::testing::AssertionFailure()
                       << "grey " << p.grey << " block " << bx << "," << by << ": cells misplaced";
        }
    return ::testing::AssertionSuccess();
}

}  // namespace pixmar::testing

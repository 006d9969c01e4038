#include "preview/Diffusion.h"

#include <algorithm>
#include <array>

#include "preview/LevelMapping.h"

namespace pixmar {

namespace {

constexpr std::int32_t PageWidth = 320;

struct Tone {
    std::uint8_t level;
    std::int32_t tone;
};

Tone nearestTone(LevelSet levels, std::int32_t u) {
    if (levels == LevelSet::FourLevels) {
        // Halfway between the tones 0, 85, 170, 255 lie 42.5, 127.5, 212.5.
        if (u <= 42) return {0, 0};
        if (u <= 127) return {1, 85};
        if (u <= 212) return {254, 170};
        return {255, 255};
    }
    return u <= 127 ? Tone{0, 0} : Tone{255, 255};
}

// The nearest tone of every u, looked up: below 0 as 0, above 255 as 255. A
// photo's greys change from pixel to pixel, and branches that guess wrong
// would cost more than the whole diffusion.
struct ToneTable {
    std::array<Tone, 256> of{};
    explicit ToneTable(LevelSet levels) {
        for (std::int32_t u = 0; u < 256; ++u)
            of[static_cast<std::size_t>(u)] = nearestTone(levels, u);
    }
    const Tone& operator()(std::int32_t u) const {
        return of[static_cast<std::size_t>(std::clamp(u, 0, 255))];
    }
};

}  // namespace

std::uint8_t nearestLevel(LevelSet levels, std::int32_t u) { return nearestTone(levels, u).level; }

std::vector<std::uint8_t> diffuseRaster(LevelSet levels, std::span<const std::uint8_t> greys,
                                        std::span<const std::uint8_t> takesPart, int width,
                                        int height) {
    const auto w = static_cast<std::size_t>(width > 0 ? width : 0);
    const auto h = static_cast<std::size_t>(height > 0 ? height : 0);
    std::vector<std::uint8_t> out(greys.begin(), greys.end());
    // The error of the row and of the two below it, each with two spare
    // columns on either side, so that a neighbour past an edge lands in a
    // column that no pixel reads.
    const std::size_t stride = w + 4;
    std::vector<std::int32_t> error(3 * stride, 0);
    const ToneTable nearest(levels);
    auto errorRow = [&](std::size_t y) { return error.data() + (y % 3) * stride + 2; };
    for (std::size_t y = 0; y < h; ++y) {
        std::int32_t* here = errorRow(y);
        std::int32_t* below = errorRow(y + 1);
        std::int32_t* twoBelow = errorRow(y + 2);
        // The row two below starts without error.
        std::fill(twoBelow - 2, twoBelow - 2 + stride, 0);
        const bool lastRow = y + 1 >= h, secondLast = y + 2 >= h;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t at = y * w + x;
            if (takesPart[at] == 0) continue;
            const std::int32_t u = std::int32_t{greys[at]} + here[x];
            const Tone& t = nearest(u);
            out[at] = t.level;
            const std::int32_t q = (u - t.tone) / 8;  // truncated toward zero
            here[x + 1] += q;
            here[x + 2] += q;
            if (!lastRow) {
                below[static_cast<std::ptrdiff_t>(x) - 1] += q;
                below[x] += q;
                below[x + 1] += q;
            }
            if (!secondLast) twoBelow[x] += q;
        }
        // What went past the right edge, or into column -1, is dropped.
        here[static_cast<std::ptrdiff_t>(w)] = here[w + 1] = 0;
        below[-1] = below[w] = below[w + 1] = 0;
    }
    return out;
}

void diffuseOntoLevels(const RunContext& run, std::span<const std::uint8_t> written,
                       platform::Video& video) {
    const SizeScheme& s = run.scheme;
    const int width = 4 * s.digitsPerRow;
    const int height = s.rowsPerPlane;
    std::uint8_t* const page = video.canvas().page.data();
    auto offsetOf = [&](int c, int r) {
        return static_cast<std::uint16_t>((1 + c * s.columnStep) + PageWidth * (1 + r * s.rowStep));
    };
    const auto count = static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0);
    std::vector<std::uint8_t> greys(count), takesPart(count);
    std::vector<std::uint8_t> inRaster(platform::PageSize, 0);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(c);
            const std::uint16_t offset = offsetOf(c, r);
            greys[at] = page[offset];
            takesPart[at] = written[offset];
            inRaster[offset] = 1;
        }
    const std::vector<std::uint8_t> levels =
        diffuseRaster(run.levelSet, greys, takesPart, width, height);
    auto exchanged = [&](std::uint8_t level) {
        return static_cast<std::uint8_t>(exchangeDarkest(run.options, level));
    };
    // The rest of the page by its own grey, then the raster's levels.
    std::array<std::uint8_t, 256> pageLevel{};
    for (std::size_t g = 0; g < pageLevel.size(); ++g)
        pageLevel[g] = exchanged(nearestLevel(run.levelSet, static_cast<std::int32_t>(g)));
    for (std::size_t offset = 0; offset < platform::PageSize; ++offset) {
        const std::uint8_t value = page[offset];
        page[offset] = (written[offset] & ~inRaster[offset] & 1) != 0 ? pageLevel[value] : value;
    }
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(c);
            if (takesPart[at] != 0) page[offsetOf(c, r)] = exchanged(levels[at]);
        }
}

}  // namespace pixmar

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
    std::uint8_t* const levelOf = out.data();
    // The error of the row and of the two below it.
    std::vector<std::int32_t> error(3 * w, 0);
    const ToneTable nearest(levels);
    auto errorRow = [&](std::size_t y) { return error.data() + (y % 3) * w; };
    for (std::size_t y = 0; y < h; ++y) {
        const std::int32_t* here = errorRow(y);
        std::int32_t* below = errorRow(y + 1);
        // Row y + 2 takes error from this row first, so its slot, last used
        // by row y - 1, is written over rather than added to. Below the last
        // rows the slots are written and never read.
        std::int32_t* twoBelow = errorRow(y + 2);
        // The error this row passes to the next pixel and the one after it,
        // and the parts of the two pixels before, kept in registers: the row
        // below takes at x - 1 the parts of x - 2, x - 1 and x.
        std::int32_t toNext = 0, toSecond = 0, qBefore = 0, qTwoBefore = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t at = y * w + x;
            std::int32_t q = 0;
            if (takesPart[at] != 0) {
                const std::int32_t u = std::int32_t{greys[at]} + here[x] + toNext;
                const Tone& t = nearest(u);
                levelOf[at] = t.level;
                q = (u - t.tone) / 8;  // truncated toward zero
            }
            toNext = toSecond + q;
            toSecond = q;
            if (x > 0) below[x - 1] += qTwoBefore + qBefore + q;
            twoBelow[x] = q;
            qTwoBefore = qBefore;
            qBefore = q;
        }
        // What would go past the right edge, or into column -1, is dropped.
        if (w > 0) below[w - 1] += qTwoBefore + qBefore;
    }
    return out;
}

void diffuseOntoLevels(const RunContext& run, std::span<const std::uint8_t> written,
                       platform::Video& video) {
    const SizeScheme& s = run.scheme;
    const int width = 4 * s.digitsPerRow;
    const int height = s.rowsPerPlane;
    const int columnStep = s.columnStep, rowStep = s.rowStep;
    std::uint8_t* const page = video.canvas().page.data();
    auto offsetOf = [columnStep, rowStep](int c, int r) {
        return static_cast<std::uint16_t>((1 + c * columnStep) + PageWidth * (1 + r * rowStep));
    };
    const auto count = static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0);
    std::vector<std::uint8_t> greys(count), takesPart(count);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(c);
            const std::uint16_t offset = offsetOf(c, r);
            greys[at] = page[offset];
            takesPart[at] = written[offset];
        }
    const std::vector<std::uint8_t> levels =
        diffuseRaster(run.levelSet, greys, takesPart, width, height);
    std::array<std::uint8_t, 256> exchangedLevel{};
    for (std::size_t level = 0; level < exchangedLevel.size(); ++level)
        exchangedLevel[level] = static_cast<std::uint8_t>(
            exchangeDarkest(run.options, static_cast<std::uint8_t>(level)));
    auto exchanged = [&](std::uint8_t level) { return exchangedLevel[level]; };
    // Every written position by its own grey, then the raster's levels over
    // theirs: the raster was read above, and a raster position that the scan
    // did not write is left alone by both.
    std::array<std::uint8_t, 256> pageLevel{};
    for (std::size_t g = 0; g < pageLevel.size(); ++g)
        pageLevel[g] = exchanged(nearestLevel(run.levelSet, static_cast<std::int32_t>(g)));
    const std::size_t pageSize = std::min(written.size(), std::size_t{platform::PageSize});
    for (std::size_t offset = 0; offset < pageSize; ++offset) {
        const std::uint8_t value = page[offset];
        page[offset] = written[offset] != 0 ? pageLevel[value] : value;
    }
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(c);
            if (takesPart[at] != 0) page[offsetOf(c, r)] = exchanged(levels[at]);
        }
}

}  // namespace pixmar

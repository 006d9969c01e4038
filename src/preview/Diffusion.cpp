#include "preview/Diffusion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "preview/LevelMapping.h"

namespace pixmar {

namespace {

constexpr std::int32_t PageWidth = platform::CanvasWidth;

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

// How far u can stray from 0..255. For u in 0..255 the nearest tone is at
// most 127 away (half the gap between pixmar-mono's two tones), so a part q
// is at most 127 / 8 = 15 either way, and a pixel's error e, six parts at
// most, at most 90: u lies within 90 of 0..255, and there too it is less than
// 127 from its tone. By induction along the raster, no u lies further out.
constexpr std::int32_t WidestGap = 127;
constexpr std::int32_t ErrorBound = 6 * (WidestGap / 8);
constexpr std::size_t TableSize = 512;  // 256 + 2 ErrorBound, rounded up to a power of two
static_assert(256 + 2 * ErrorBound <= TableSize);

// What a pixel becomes for each u, looked up at u + ErrorBound without a
// limit: its part q of the error and the level it shows. The chain from one
// pixel of a row to the next, the floor of the diffusion's cost, is then an
// addition and a load.
struct DiffusionTables {
    std::array<std::int8_t, TableSize> part{};
    std::array<std::uint8_t, TableSize> level{};

    // `shown` is what each level is written as ("/g" or not).
    DiffusionTables(LevelSet levels, const std::array<std::uint8_t, 256>& shown) {
        for (std::size_t i = 0; i < TableSize; ++i) {
            const std::int32_t u = static_cast<std::int32_t>(i) - ErrorBound;
            const Tone t = nearestTone(levels, u);
            part[i] = static_cast<std::int8_t>((u - t.tone) / 8);  // truncated toward zero
            level[i] = shown[t.level];
        }
    }
};

// Where a raster's pixels lie: pixel (c, r) at c * column + r * row from the
// first, in the pixels and in the marks of taking part alike; `error` is the
// length of a row of errors. The page's schemes have them fixed, so that
// every row of a band is reached from one pointer at a fixed distance.
template <std::ptrdiff_t Column, std::ptrdiff_t Row, std::ptrdiff_t Error>
struct FixedSteps {
    static constexpr std::ptrdiff_t column = Column, row = Row, error = Error;
};
struct GivenSteps {
    std::ptrdiff_t column, row, error;
};

// The diffusion of one raster in place: each pixel that takes part, read as
// its grey, is written as its level; the others keep their grey. The pixels
// must lie apart.
//
// The rows go in bands, row i of a band Lag i pixels behind row 0: a pixel
// (x, y + 1) then comes after (x + 1, y), the last pixel of the row above to
// give it error, and (x, y + 2) after (x, y). Each pixel gets the same error
// as in the row-by-row order, since integer sums do not depend on the order
// of their terms, and the rows of a band are chains of their own, which the
// processor runs side by side. A lag of 1 would do; with 4 the sums of the
// row above are in memory well before the row below reads them (measured:
// about 5 % faster than 2; more rows than 3 run out of registers).
template <class Steps>
class Diffuser {
public:
    static constexpr int BandRows = 3;
    static constexpr std::ptrdiff_t Lag = 4;

    Diffuser(std::uint8_t* pixels, const std::uint8_t* takesPart, std::ptrdiff_t width,
             std::ptrdiff_t height, Steps steps, const DiffusionTables& tables)
        : pixels_(pixels),
          takesPart_(takesPart),
          width_(width),
          height_(height),
          steps_(steps),
          tables_(tables),
          error_(static_cast<std::size_t>((BandRows + 2) * steps.error), 0) {}

    void run() {
        std::ptrdiff_t y = 0;
        for (; y + BandRows <= height_; y += BandRows) band<BandRows>(y);
        for (; y < height_; ++y) band<1>(y);
    }

private:
    // Rows y0 to y0 + Rows - 1, at step t pixel t - Lag i of row i. Row i has
    // the error row i of the ring, adds to rows i + 1 and i + 2; row i + 2
    // is first written by row i, which overwrites what an earlier band left
    // there, and the ring moves on by Rows rows after the band.
    template <int Rows>
    void band(std::ptrdiff_t y0) {
        // Locals, not members: a byte written through a pointer may, for all
        // the compiler can tell, change any member, which would then be read
        // again at every pixel.
        const Steps steps = steps_;
        const std::ptrdiff_t width = width_;
        std::uint8_t* const pixels = pixels_ + y0 * steps.row;
        const std::uint8_t* const takesPart = takesPart_ + y0 * steps.row;
        std::ptrdiff_t* const error = error_.data();
        const DiffusionTables& tables = tables_;
        std::array<std::ptrdiff_t, Rows> q1{}, q12{};  // the part of x - 1, and of x - 2 and x - 1

        auto pixel = [&]<bool Edges, std::ptrdiff_t I>(std::ptrdiff_t x) {
            const std::ptrdiff_t at = I * steps.row + x * steps.column;
            const std::uint8_t grey = pixels[at];
            const bool takes = takesPart[at] != 0;
            std::ptrdiff_t& one = q1[I];
            std::ptrdiff_t& pair = q12[I];
            // u + ErrorBound; of its terms only `pair`, which holds the part
            // of x - 1, waits for the pixel before.
            const std::ptrdiff_t index = grey + error[I * steps.error + x] + ErrorBound + pair;
            // A pixel that takes no part is passed over by a branch, which
            // the processor foresees: the marks come in long runs.
            std::ptrdiff_t q = 0;
            if (takes) [[likely]] {
                q = tables.part[static_cast<std::size_t>(index)];
                pixels[at] = tables.level[static_cast<std::size_t>(index)];
            }
            // (x - 1, y + 1) has now had its three parts: from x - 2, x - 1, x.
            std::ptrdiff_t* const below = error + (I + 1) * steps.error;
            if (!Edges || x > 0) below[x - 1] += pair + q;
            error[(I + 2) * steps.error + x] = q;
            pair = one + q;
            one = q;
            // Past the right edge the parts are dropped; (x, y + 1) of the
            // last pixel has had its two.
            if (Edges && x == width - 1) below[x] += pair;
        };
        // Step t: pixel t - Lag i of each row i, where the row has it.
        auto step = [&]<bool Edges>(std::ptrdiff_t t) {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                auto row = [&]<std::ptrdiff_t Row>() {
                    const std::ptrdiff_t x = t - Lag * Row;
                    if (!Edges || (x >= 0 && x < width)) pixel.template operator()<Edges, Row>(x);
                };
                (row.template operator()<std::ptrdiff_t{I}>(), ...);
            }
            (std::make_index_sequence<Rows>{});
        };
        // Between the steps where the last row has no pixel 0 yet and those
        // where the first has passed its last, every row has an inner pixel.
        const std::ptrdiff_t innerFrom = Lag * (Rows - 1) + 1, innerTo = width - 2;
        const std::ptrdiff_t lastStep = width - 1 + Lag * (Rows - 1);
        std::ptrdiff_t t = 0;
        for (; t <= lastStep && t < innerFrom; ++t) step.template operator()<true>(t);
        for (; t <= innerTo; ++t) step.template operator()<false>(t);
        for (; t <= lastStep; ++t) step.template operator()<true>(t);
        std::copy_n(error + Rows * steps.error, 2 * steps.error, error);
    }

    std::uint8_t* const pixels_;
    const std::uint8_t* const takesPart_;
    const std::ptrdiff_t width_, height_;
    const Steps steps_;
    const DiffusionTables& tables_;
    std::vector<std::ptrdiff_t> error_;  // BandRows + 2 rows, all 0 at the start
};

template <class Steps>
void diffuseWith(std::uint8_t* pixels, const std::uint8_t* takesPart, std::ptrdiff_t width,
                 std::ptrdiff_t height, Steps steps, const DiffusionTables& tables) {
    if (width <= 0 || height <= 0) return;
    Diffuser<Steps>(pixels, takesPart, width, height, steps, tables).run();
}

// The level of the tone nearest to a grey, after "/g", as a step function:
// `first`, plus each rise past its grey. With the two or four tones it has at
// most three rises, and the page pass compares 16 or 32 greys at once with
// them where a table would look each up alone.
struct LevelSteps {
    static constexpr std::size_t MostRises = 3;
    std::uint8_t first = 0;
    // The greys that each rise is above, their top bit flipped: an unsigned
    // comparison of bytes is then a signed one, which processors have.
    std::array<std::int8_t, MostRises> above{127, 127, 127};  // no grey is above 255
    std::array<std::uint8_t, MostRises> rise{};
    bool fits = true;  // false if the levels rise more often

    static std::int8_t flipped(std::uint8_t grey) { return static_cast<std::int8_t>(grey ^ 0x80); }

    explicit LevelSteps(const std::array<std::uint8_t, 256>& levelOf) : first(levelOf[0]) {
        std::size_t rises = 0;
        for (std::size_t g = 1; g < levelOf.size(); ++g) {
            if (levelOf[g] == levelOf[g - 1]) continue;
            if (rises == MostRises) {
                fits = false;
                return;
            }
            above[rises] = flipped(static_cast<std::uint8_t>(g - 1));
            // 8-bit arithmetic: a fall is a rise modulo 256.
            rise[rises] = static_cast<std::uint8_t>(levelOf[g] - levelOf[g - 1]);
            ++rises;
        }
    }
    std::uint8_t operator()(std::uint8_t grey) const {
        std::uint8_t level = first;
        for (std::size_t k = 0; k < MostRises; ++k)
            level = static_cast<std::uint8_t>(level + (flipped(grey) > above[k] ? rise[k] : 0));
        return level;
    }
};

// The page offsets `from` to `to` - 1 that the scan wrote to the level of
// their own grey; with `between`, only those where it holds 1 (read from
// `from` on).
void levelsByGrey(const std::array<std::uint8_t, 256>& levelOf, const LevelSteps steps,
                  std::uint8_t* page, const std::uint8_t* written, std::size_t from, std::size_t to,
                  const std::uint8_t* between = nullptr) {
    auto takes = [&](std::size_t offset) {
        return (written[offset] & (between == nullptr ? 1 : between[offset - from])) != 0;
    };
    if (!steps.fits) {
        for (std::size_t offset = from; offset < to; ++offset)
            if (takes(offset)) page[offset] = levelOf[page[offset]];
    } else if (between == nullptr)
        for (std::size_t offset = from; offset < to; ++offset) {
            const std::uint8_t grey = page[offset];
            page[offset] = written[offset] != 0 ? steps(grey) : grey;
        }
    else
        for (std::size_t offset = from; offset < to; ++offset) {
            const std::uint8_t grey = page[offset];
            page[offset] = (written[offset] & between[offset - from]) != 0 ? steps(grey) : grey;
        }
}

// The raster's place on the page: pixel (c, r) at first + c * columnStep +
// r * rowStep. Every scheme's raster lies on the page in rows apart from one
// another, the last pixel before offset 64,000.
struct PageRaster {
    std::ptrdiff_t first, columnStep, rowStep, width, height;

    std::ptrdiff_t rowLength() const { return (width - 1) * columnStep + 1; }
    bool liesApart() const {
        return width == 0 || height == 0 ||
               (columnStep > 0 && rowLength() <= rowStep &&
                first + (height - 1) * rowStep + rowLength() <= std::ptrdiff_t{platform::PageSize});
    }
    std::uint16_t offsetOf(std::ptrdiff_t c, std::ptrdiff_t r) const {
        return platform::Canvas::wrapOffset(first + c * columnStep + r * rowStep);
    }
};

// The diffusion where the raster lies on the page, with the steps fixed for
// the schemes' rasters.
void diffuseOnPage(const PageRaster& raster, std::uint8_t* page, const std::uint8_t* written,
                   const DiffusionTables& tables) {
    std::uint8_t* const pixels = page + raster.first;
    const std::uint8_t* const marks = written + raster.first;
    const std::ptrdiff_t w = raster.width, h = raster.height;
    auto fixed = [&]<std::ptrdiff_t Column, std::ptrdiff_t RowStep>() {
        if (raster.columnStep != Column || raster.rowStep != PageWidth * RowStep || w > PageWidth)
            return false;
        diffuseWith(pixels, marks, w, h, FixedSteps<Column, PageWidth * RowStep, PageWidth>{},
                    tables);
        return true;
    };
    if (fixed.template operator()<1, 1>() || fixed.template operator()<2, 2>() ||
        fixed.template operator()<2, 3>() || fixed.template operator()<4, 3>())
        return;
    diffuseWith(pixels, marks, w, h, GivenSteps{raster.columnStep, raster.rowStep, w}, tables);
}

// Every written position that is not a raster pixel to the level of its own
// grey; the raster's rows lie apart, in order.
void levelsOffRaster(const PageRaster& raster, const std::array<std::uint8_t, 256>& levelOf,
                     std::uint8_t* page, const std::uint8_t* written) {
    const LevelSteps steps(levelOf);
    const std::ptrdiff_t length = raster.rowLength(), gap = raster.rowStep - length;
    const std::ptrdiff_t rows = raster.width > 0 ? raster.height : 0;
    auto spanStart = [&](std::ptrdiff_t r) {
        return static_cast<std::size_t>(raster.first + r * raster.rowStep);
    };
    auto spanEnd = [&](std::ptrdiff_t r) {
        return spanStart(r) + static_cast<std::size_t>(length);
    };
    if (raster.columnStep == 1 || rows == 0) {
        // Nothing lies between a row's pixels: only the gaps between the rows.
        std::size_t done = 0;
        for (std::ptrdiff_t r = 0; r < rows; ++r) {
            levelsByGrey(levelOf, steps, page, written, done, spanStart(r));
            done = spanEnd(r);
        }
        levelsByGrey(levelOf, steps, page, written, done, platform::PageSize);
        return;
    }
    // The gap before a raster row and the row, in one pass over `rowStep`
    // positions: 1 in the gap and between the row's pixels.
    std::vector<std::uint8_t> between(static_cast<std::size_t>(raster.rowStep), 1);
    for (std::ptrdiff_t c = 0; c < raster.width; ++c)
        between[static_cast<std::size_t>(gap + c * raster.columnStep)] = 0;
    levelsByGrey(levelOf, steps, page, written, 0, spanStart(0));
    levelsByGrey(levelOf, steps, page, written, spanStart(0), spanEnd(0), between.data() + gap);
    for (std::ptrdiff_t r = 1; r < rows; ++r)
        levelsByGrey(levelOf, steps, page, written, spanEnd(r - 1), spanEnd(r), between.data());
    levelsByGrey(levelOf, steps, page, written, spanEnd(rows - 1), platform::PageSize);
}

std::array<std::uint8_t, 256> identityLevels() {
    std::array<std::uint8_t, 256> shown{};
    for (std::size_t level = 0; level < shown.size(); ++level)
        shown[level] = static_cast<std::uint8_t>(level);
    return shown;
}

}  // namespace

std::uint8_t nearestLevel(LevelSet levels, std::int32_t u) { return nearestTone(levels, u).level; }

std::vector<std::uint8_t> diffuseRaster(LevelSet levels, std::span<const std::uint8_t> greys,
                                        std::span<const std::uint8_t> takesPart, int width,
                                        int height) {
    std::vector<std::uint8_t> out(greys.begin(), greys.end());
    const std::ptrdiff_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    if (std::ssize(greys) < w * h || std::ssize(takesPart) < w * h) return out;
    diffuseWith(out.data(), takesPart.data(), w, h, GivenSteps{1, w, w},
                DiffusionTables(levels, identityLevels()));
    return out;
}

void diffuseOntoLevels(const RunContext& run, std::span<const std::uint8_t> written,
                       platform::Video& video) {
    const SizeScheme& s = run.scheme;
    const PageRaster raster{1 + PageWidth, s.columnStep, PageWidth * s.rowStep,
                            std::max(4 * s.digitsPerRow, 0), std::max<int>(s.rowsPerPlane, 0)};
    std::uint8_t* const page = video.canvas().page.data();
    std::array<std::uint8_t, 256> shown{}, levelOfGrey{};
    for (std::size_t level = 0; level < shown.size(); ++level)
        shown[level] = static_cast<std::uint8_t>(
            exchangeDarkest(run.options, static_cast<std::uint8_t>(level)));
    for (std::size_t g = 0; g < levelOfGrey.size(); ++g)
        levelOfGrey[g] = shown[nearestLevel(run.levelSet, static_cast<std::int32_t>(g))];
    const DiffusionTables tables(run.levelSet, shown);

    if (raster.liesApart() && std::ssize(written) >= std::ptrdiff_t{platform::PageSize}) {
        // In place: each raster pixel is read before it is written, and the
        // pass by grey leaves the raster alone.
        diffuseOnPage(raster, page, written.data(), tables);
        levelsOffRaster(raster, levelOfGrey, page, written.data());
        return;
    }
    // Otherwise the raster is read out first, every written position brought
    // to the level of its own grey, and the raster's levels written over.
    const auto count = static_cast<std::size_t>(raster.width * raster.height);
    std::vector<std::uint8_t> levels(count), takesPart(count);
    for (std::ptrdiff_t r = 0, at = 0; r < raster.height; ++r)
        for (std::ptrdiff_t c = 0; c < raster.width; ++c, ++at) {
            const std::uint16_t offset = raster.offsetOf(c, r);
            levels[static_cast<std::size_t>(at)] = page[offset];
            takesPart[static_cast<std::size_t>(at)] = offset < written.size() ? written[offset] : 0;
        }
    diffuseWith(levels.data(), takesPart.data(), raster.width, raster.height,
                GivenSteps{1, raster.width, raster.width}, tables);
    levelsByGrey(levelOfGrey, LevelSteps(levelOfGrey), page, written.data(), 0,
                 std::min(written.size(), std::size_t{platform::PageSize}));
    for (std::ptrdiff_t r = 0, at = 0; r < raster.height; ++r)
        for (std::ptrdiff_t c = 0; c < raster.width; ++c, ++at)
            if (takesPart[static_cast<std::size_t>(at)] != 0)
                page[raster.offsetOf(c, r)] = levels[static_cast<std::size_t>(at)];
}

}  // namespace pixmar

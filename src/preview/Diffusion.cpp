#include "preview/Diffusion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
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
        Tone before = nearestTone(levels, -ErrorBound);
        firstLevel = shown[before.level];
        std::size_t rises = 0;
        for (std::int32_t u = 1 - ErrorBound; u < 256 + ErrorBound && rises < above.size(); ++u) {
            const Tone t = nearestTone(levels, u);
            if (t.tone == before.tone) continue;
            above[rises] = static_cast<std::int16_t>(u - 1);
            toneRise[rises] = static_cast<std::int16_t>(t.tone - before.tone);
            levelRise[rises] = static_cast<std::int16_t>(shown[t.level] - shown[before.level]);
            ++rises;
            before = t;
        }
    }

    // The same as steps over u, for the lanes: the tone and the level shown
    // are `firstLevel` (the tone 0) plus each rise whose `above` u is
    // passed. The four tones rise three times; a rise not used lies above
    // every u.
    std::array<std::int16_t, 3> above{32767, 32767, 32767}, toneRise{}, levelRise{};
    std::int16_t firstLevel = 0;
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

#if defined(__SSE2__)
// The same diffusion with the rows in the lanes of vectors, for processors
// with AVX2 (whose instructions it is compiled with, though it keeps to
// 16-byte vectors). A band of 16 rows is worked at once, row i Lag = 2
// pixels behind row i - 1: at step t, lane i holds pixel t - 2 i of its row,
// and every pixel that gives it error (x - 1 and x - 2 of its row, x - 1 to
// x + 1 of the row above, x of the row two above) was worked at one of the
// steps t - 4 to t - 1. A row's own parts
// stay in its lane; those it gives the rows below reach their lanes by a
// shift of the lanes by one or two. The sums are the row-by-row order's.
// The band's two vectors of 8 rows are chains that the processor runs side
// by side: each waits only for the step before.
//
// Each band is copied in, worked and copied out:
// - `plane`: the band's rows as 16-bit values, the pixels that take part as
//   their grey, the others (and the margins on either side, and the rows
//   below the raster) as grey + Apart. Such a lane is below Apart / 2, where
//   no pixel's u lies, its part is masked to 0, it keeps its value, and its
//   low byte still holds the grey. With the margins every step is a whole
//   vector step: the lanes past a row's ends simply take no part.
// - `lanes`: the band in step order, 16 lanes a step, made from the plane by
//   8 x 8 transposes and turned back the same way.
// - `parts`: the parts of every step, which the steps after read; the next
//   band's first rows, 32 steps later in the same skew, read those of this
//   band's last 8 rows as the lanes above their own.
//
// (Measured on a processor that splits wider vectors in two: 16-byte
// vectors and two of them a step beat 32-byte ones, and four a step, whose
// buffers no longer fit the first-level cache; without AVX2's instructions
// the lanes were slower than the pixel-by-pixel diffusion.)
namespace lanes {

// Eight rows at one step, a 16-bit lane each.
using Lanes = std::int16_t __attribute__((vector_size(16)));
using Words = std::int32_t __attribute__((vector_size(16)));
using Pairs = std::int64_t __attribute__((vector_size(16)));

constexpr std::ptrdiff_t VectorRows = 8;
constexpr std::ptrdiff_t Vectors = 2;
constexpr std::ptrdiff_t BandRows = Vectors * VectorRows;
constexpr std::ptrdiff_t Lag = 2;
constexpr std::ptrdiff_t Skew = Lag * (BandRows - 1);  // the last row's lag behind the first
constexpr std::ptrdiff_t Left = 64;                    // the plane's left margin, at least Skew
constexpr std::int16_t Apart = -2048;
static_assert(Left >= Skew && Apart + 255 < Apart / 2 && Apart / 2 < 0);

#define PIXMAR_LANES_INLINE [[gnu::always_inline]] inline

PIXMAR_LANES_INLINE Lanes load(const std::int16_t* from) {
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
PIXMAR_LANES_INLINE void store(std::int16_t* to, Lanes v) { std::memcpy(to, &v, sizeof v); }

// Lane c of m[j] goes to lane j of m[c], by interleaving 16-, 32- and 64-bit
// pieces.
PIXMAR_LANES_INLINE void transpose(Lanes (&m)[8]) {
    Lanes a[8];
    for (std::size_t k = 0; k < 4; ++k) {
        a[2 * k] = __builtin_shufflevector(m[2 * k], m[2 * k + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        a[2 * k + 1] = __builtin_shufflevector(m[2 * k], m[2 * k + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    Lanes b[8];
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t h = 0; h < 2; ++h) {
            const Words x = (Words)a[4 * k + h], y = (Words)a[4 * k + 2 + h];
            b[4 * k + 2 * h] = (Lanes)__builtin_shufflevector(x, y, 0, 4, 1, 5);
            b[4 * k + 2 * h + 1] = (Lanes)__builtin_shufflevector(x, y, 2, 6, 3, 7);
        }
    for (std::size_t k = 0; k < 4; ++k) {
        const Pairs x = (Pairs)b[k], y = (Pairs)b[k + 4];
        m[2 * k] = (Lanes)__builtin_shufflevector(x, y, 0, 2);
        m[2 * k + 1] = (Lanes)__builtin_shufflevector(x, y, 1, 3);
    }
}

// Lane i takes lane i - 1 (or i - 2) of `v`, the lowest lanes taking the
// highest of `above`, the 8 rows above `v`'s.
PIXMAR_LANES_INLINE Lanes down1(Lanes v, Lanes above) {
    return __builtin_shufflevector(v, above, 15, 0, 1, 2, 3, 4, 5, 6);
}
PIXMAR_LANES_INLINE Lanes down2(Lanes v, Lanes above) {
    return __builtin_shufflevector(v, above, 14, 15, 0, 1, 2, 3, 4, 5);
}

// The tones as steps over u, in lanes: the tone and the level shown are the
// first plus each rise whose `above` u is passed.
struct Rises {
    Lanes above0, above1, above2, tone0, tone1, tone2, level0, level1, level2, first;
    explicit Rises(const DiffusionTables& t)
        : above0(Lanes{} + t.above[0]),
          above1(Lanes{} + t.above[1]),
          above2(Lanes{} + t.above[2]),
          tone0(Lanes{} + t.toneRise[0]),
          tone1(Lanes{} + t.toneRise[1]),
          tone2(Lanes{} + t.toneRise[2]),
          level0(Lanes{} + t.levelRise[0]),
          level1(Lanes{} + t.levelRise[1]),
          level2(Lanes{} + t.levelRise[2]),
          first(Lanes{} + t.firstLevel) {}
};

// One step of 8 rows at `at`: returns their parts, and leaves u in place of
// the grey of each pixel that takes part (its level is found on the way out,
// away from the chain of the steps). q1 to q4 are the rows' own parts of the
// steps t - 1 to t - 4, a1 to a4 those of the 8 rows above.
PIXMAR_LANES_INLINE Lanes step(const Rises& k, std::int16_t* at, Lanes q1, Lanes q2, Lanes q3,
                               Lanes q4, Lanes a1, Lanes a2, Lanes a3, Lanes a4) {
    const Lanes in = load(at);
    const Lanes takes = in > Apart / 2;
    // All but the parts of step t - 1 first: only those wait for the step before.
    const Lanes earlier = in + q2 + down1(q2 + q3, a2 + a3) + down2(q4, a4);
    const Lanes u = earlier + q1 + down1(q1, a1);
    const Lanes err =
        u - (((u > k.above0) & k.tone0) + ((u > k.above1) & k.tone1) + ((u > k.above2) & k.tone2));
    store(at, (u & takes) | (in & ~takes));
    // err / 8 truncated toward zero: 7 added below 0 before the shift.
    return ((err + ((err >> 15) & 7)) >> 3) & takes;
}

// 8 values left by `step` to the levels shown, the others (greys + Apart) as
// they are.
PIXMAR_LANES_INLINE Lanes levelsOf(const Rises& k, Lanes v) {
    const Lanes level = k.first + ((v > k.above0) & k.level0) + ((v > k.above1) & k.level1) +
                        ((v > k.above2) & k.level2);
    const Lanes takes = v > Apart / 2;
    return (level & takes) | (v & ~takes);
}

// The raster's rows by bands, as above. Steps says where its pixels lie.
template <class Steps>
class BandDiffuser {
public:
    BandDiffuser(std::uint8_t* pixels, const std::uint8_t* takesPart, std::ptrdiff_t width,
                 std::ptrdiff_t height, Steps steps)
        : pixels_(pixels),
          takesPart_(takesPart),
          width_(width),
          height_(height),
          steps_(steps),
          stepCount_((width + Skew + 7) / 8 * 8),
          stride_(Left + stepCount_),
          plane_(static_cast<std::size_t>(BandRows * stride_), Apart),
          lanes_(static_cast<std::size_t>(BandRows * stepCount_)),
          parts_(static_cast<std::size_t>(BandRows * (4 + stepCount_ + 2 * BandRows)), 0) {}

    PIXMAR_LANES_INLINE void run(const DiffusionTables& tables) {
        const Rises rises(tables);
        for (std::ptrdiff_t y = 0; y < height_; y += BandRows) {
            const std::ptrdiff_t rows = std::min(BandRows, height_ - y);
            copyIn(y, rows);
            diffuseBand(rises);
            copyOut(rises, y, rows);
        }
    }

private:
    // Pixel x of the band's row i in the plane.
    std::int16_t* planeAt(std::ptrdiff_t i, std::ptrdiff_t x) {
        return plane_.data() + i * stride_ + Left + x;
    }

    PIXMAR_LANES_INLINE void copyIn(std::ptrdiff_t y0, std::ptrdiff_t rows) {
        const Steps steps = steps_;
        for (std::ptrdiff_t i = 0; i < BandRows; ++i) {
            std::int16_t* const row = planeAt(i, 0);
            if (i >= rows) {
                std::fill_n(row, width_, Apart);
                continue;
            }
            const std::uint8_t* const greys = pixels_ + (y0 + i) * steps.row;
            const std::uint8_t* const marks = takesPart_ + (y0 + i) * steps.row;
            for (std::ptrdiff_t x = 0; x < width_; ++x) {
                const std::ptrdiff_t at = x * steps.column;
                row[x] = static_cast<std::int16_t>(greys[at] + (marks[at] != 0 ? 0 : Apart));
            }
        }
        // Steps t0 to t0 + 7 of 8 rows from 8 pixels of each row, which are
        // 2 pixels further back in each row than in the one before.
        for (std::ptrdiff_t t0 = 0; t0 < stepCount_; t0 += 8)
            for (std::ptrdiff_t v = 0; v < BandRows; v += VectorRows) {
                Lanes m[8];
                for (std::ptrdiff_t j = 0; j < 8; ++j)
                    m[j] = load(planeAt(v + j, t0 - Lag * (v + j)));
                transpose(m);
                for (std::ptrdiff_t j = 0; j < 8; ++j)
                    store(lanes_.data() + (t0 + j) * BandRows + v, m[j]);
            }
    }

    PIXMAR_LANES_INLINE void copyOut(const Rises& k, std::ptrdiff_t y0, std::ptrdiff_t rows) {
        for (std::ptrdiff_t t0 = 0; t0 < stepCount_; t0 += 8)
            for (std::ptrdiff_t v = 0; v < BandRows; v += VectorRows) {
                Lanes m[8];
                for (std::ptrdiff_t j = 0; j < 8; ++j)
                    m[j] = load(lanes_.data() + (t0 + j) * BandRows + v);
                transpose(m);
                for (std::ptrdiff_t j = 0; j < 8; ++j)
                    store(planeAt(v + j, t0 - Lag * (v + j)), m[j]);
            }
        // The levels, and the greys of the pixels that take no part, in the
        // low bytes.
        const Steps steps = steps_;
        for (std::ptrdiff_t i = 0; i < rows; ++i) {
            std::int16_t* const row = planeAt(i, 0);
            for (std::ptrdiff_t x = 0; x < width_; x += VectorRows)
                store(row + x, levelsOf(k, load(row + x)));
            std::uint8_t* const out = pixels_ + (y0 + i) * steps.row;
            for (std::ptrdiff_t x = 0; x < width_; ++x)
                out[x * steps.column] = static_cast<std::uint8_t>(row[x]);
        }
    }

    // Each step's parts go to `parts` (row t + 4: the four rows before stay
    // 0), where the steps after read them; only those of step t - 1 are held
    // in registers, as they are the chain from one step to the next. The
    // band after reads the last vector's at t + 2 BandRows - 4 to
    // t + 2 BandRows - 1 at its step t, before it overwrites them (0 before
    // the first band and past the band before's last step).
    PIXMAR_LANES_INLINE void diffuseBand(const Rises& k) {
        constexpr std::ptrdiff_t Row = BandRows, V = VectorRows;
        constexpr std::ptrdiff_t Later = 2 * BandRows * Row + (Vectors - 1) * V;
        std::int16_t* h = parts_.data() + 4 * Row;
        std::int16_t* at = lanes_.data();
        Lanes q0{}, q1{};  // the two vectors' parts of step t - 1
        for (std::ptrdiff_t t = 0; t < stepCount_; ++t, h += Row, at += Row) {
            const Lanes n0 =
                step(k, at, q0, load(h - 2 * Row), load(h - 3 * Row), load(h - 4 * Row),
                     load(h + Later - Row), load(h + Later - 2 * Row), load(h + Later - 3 * Row),
                     load(h + Later - 4 * Row));
            const Lanes n1 = step(k, at + V, q1, load(h - 2 * Row + V), load(h - 3 * Row + V),
                                  load(h - 4 * Row + V), q0, load(h - 2 * Row), load(h - 3 * Row),
                                  load(h - 4 * Row));
            store(h, n0);
            store(h + V, n1);
            q0 = n0, q1 = n1;
        }
    }

    std::uint8_t* const pixels_;
    const std::uint8_t* const takesPart_;
    const std::ptrdiff_t width_, height_;
    const Steps steps_;
    const std::ptrdiff_t stepCount_, stride_;  // steps a band, a multiple of 8; plane row length
    std::vector<std::int16_t> plane_, lanes_, parts_;
};

#undef PIXMAR_LANES_INLINE

template <class Steps>
[[gnu::target("avx2")]] void diffuseAvx2(std::uint8_t* pixels, const std::uint8_t* takesPart,
                                         std::ptrdiff_t width, std::ptrdiff_t height, Steps steps,
                                         const DiffusionTables& tables) {
    BandDiffuser<Steps>(pixels, takesPart, width, height, steps).run(tables);
}

bool hasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace lanes
#endif

bool canTake(DiffusionPath path) {
    switch (path) {
        case DiffusionPath::Scalar: return true;
#if defined(__SSE2__)
        case DiffusionPath::Avx2Lanes: return lanes::hasAvx2();
#endif
        default: return false;
    }
}

template <class Steps>
void diffuseWith(std::uint8_t* pixels, const std::uint8_t* takesPart, std::ptrdiff_t width,
                 std::ptrdiff_t height, Steps steps, const DiffusionTables& tables,
                 DiffusionPath path) {
    if (width <= 0 || height <= 0) return;
    if (!canTake(path)) path = fastestDiffusionPath();
#if defined(__SSE2__)
    if (path == DiffusionPath::Avx2Lanes)
        return lanes::diffuseAvx2(pixels, takesPart, width, height, steps, tables);
#endif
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
        return;
    }
    std::size_t offset = from;
#if defined(__SSE2__)
    // 16 positions at a time, the steps compared with all 16 greys at once.
    using Bytes = std::int8_t __attribute__((vector_size(16)));
    auto splat = [](auto byte) { return Bytes{} + static_cast<std::int8_t>(byte); };
    const Bytes first = splat(steps.first), above0 = splat(steps.above[0]),
                above1 = splat(steps.above[1]), above2 = splat(steps.above[2]),
                rise0 = splat(steps.rise[0]), rise1 = splat(steps.rise[1]),
                rise2 = splat(steps.rise[2]), flip = splat(0x80);
    for (; offset + sizeof(Bytes) <= to; offset += sizeof(Bytes)) {
        Bytes grey, mark, gap;
        std::memcpy(&grey, page + offset, sizeof grey);
        std::memcpy(&mark, written + offset, sizeof mark);
        if (between != nullptr) {
            std::memcpy(&gap, between + (offset - from), sizeof gap);
            mark &= gap;
        }
        const Bytes flipped = grey ^ flip;
        const Bytes level = first + ((flipped > above0) & rise0) + ((flipped > above1) & rise1) +
                            ((flipped > above2) & rise2);
        const Bytes keep = mark == 0;
        const Bytes out = (grey & keep) | (level & ~keep);
        std::memcpy(page + offset, &out, sizeof out);
    }
#endif
    for (; offset < to; ++offset) page[offset] = takes(offset) ? steps(page[offset]) : page[offset];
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
                   const DiffusionTables& tables, DiffusionPath path) {
    std::uint8_t* const pixels = page + raster.first;
    const std::uint8_t* const marks = written + raster.first;
    const std::ptrdiff_t w = raster.width, h = raster.height;
    auto fixed = [&]<std::ptrdiff_t Column, std::ptrdiff_t RowStep>() {
        if (raster.columnStep != Column || raster.rowStep != PageWidth * RowStep || w > PageWidth)
            return false;
        diffuseWith(pixels, marks, w, h, FixedSteps<Column, PageWidth * RowStep, PageWidth>{},
                    tables, path);
        return true;
    };
    if (fixed.template operator()<1, 1>() || fixed.template operator()<2, 2>() ||
        fixed.template operator()<2, 3>() || fixed.template operator()<4, 3>())
        return;
    diffuseWith(pixels, marks, w, h, GivenSteps{raster.columnStep, raster.rowStep, w}, tables,
                path);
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

std::vector<DiffusionPath> diffusionPaths() {
    std::vector<DiffusionPath> paths;
    for (const DiffusionPath path : {DiffusionPath::Scalar, DiffusionPath::Avx2Lanes})
        if (canTake(path)) paths.push_back(path);
    return paths;
}

DiffusionPath fastestDiffusionPath() {
    static const DiffusionPath fastest = diffusionPaths().back();
    return fastest;
}

std::vector<std::uint8_t> diffuseRaster(LevelSet levels, std::span<const std::uint8_t> greys,
                                        std::span<const std::uint8_t> takesPart, int width,
                                        int height, DiffusionPath path) {
    std::vector<std::uint8_t> out(greys.begin(), greys.end());
    const std::ptrdiff_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    if (std::ssize(greys) < w * h || std::ssize(takesPart) < w * h) return out;
    diffuseWith(out.data(), takesPart.data(), w, h, GivenSteps{1, w, w},
                DiffusionTables(levels, identityLevels()), path);
    return out;
}

void diffuseOntoLevels(const RunContext& run, std::span<const std::uint8_t> written,
                       platform::Video& video, DiffusionPath path) {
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
        diffuseOnPage(raster, page, written.data(), tables, path);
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
                GivenSteps{1, raster.width, raster.width}, tables, path);
    levelsByGrey(levelOfGrey, LevelSteps(levelOfGrey), page, written.data(), 0,
                 std::min(written.size(), std::size_t{platform::PageSize}));
    for (std::ptrdiff_t r = 0, at = 0; r < raster.height; ++r)
        for (std::ptrdiff_t c = 0; c < raster.width; ++c, ++at)
            if (takesPart[static_cast<std::size_t>(at)] != 0)
                page[raster.offsetOf(c, r)] = levels[static_cast<std::size_t>(at)];
}

}  // namespace pixmar

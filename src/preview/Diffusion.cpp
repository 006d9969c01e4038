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
// The same diffusion with the rows in the 8-bit lanes of vectors, for
// processors with AVX2 (whose instructions it is compiled with, though it
// keeps to 16-byte vectors). A band of 16 rows is worked at once, row i
// Lag = 2 pixels behind row i - 1: at step t, lane i holds pixel
// t - Lead - 2 i of its row. A pixel gives its part q at step t to its own
// row at t + 1 and t + 2 (x + 1, x + 2), to the row below at t + 1, t + 2 and
// t + 3 (x - 1, x, x + 1) and to the row two below at t + 4 (x): the
// pending sums e0 to e3 hold what the next four steps are given, the row
// below's parts reaching its lanes by a shift of the lanes by one, the row
// two below's by two. The sums are the row-by-row order's, since integer sums
// do not depend on the order of their terms.
//
// Bytes are enough: an error e lies within 90 of 0 (see ErrorBound), the
// error of the tone nearest to u = v + e within 127, and u is above a
// threshold when e is above threshold - v, which can be limited to
// -128..127 without changing the answer.
//
// (On a processor that splits 32-byte vectors in two, 16-byte vectors were
// the faster, and so was one vector a step: two, with their twice as many
// pending sums, were slower.)
//
// Each band is copied in, worked and copied out:
// - `greys` and `marks`: the band's rows, and -1 where a pixel takes part, 0
//   elsewhere: in the margins on either side and in rows below the raster,
//   so that every step is a whole vector step.
// - `lanes` and `takes`: the same in step order, 16 lanes a step, made by
//   16 x 16 transposes; the levels are written over `lanes` and turned back
//   into `greys` the same way.
// - `above`: the parts of every step, which the next band's first rows, 32
//   steps later in the same skew, take as those of the rows above.
namespace lanes {

using Bytes = std::int8_t __attribute__((vector_size(16)));
using Wrapping = std::uint8_t __attribute__((vector_size(16)));  // sums modulo 256
using Builtin = char __attribute__((vector_size(16)));           // what the x86 builtins take
using Pairs = std::uint16_t __attribute__((vector_size(16)));
using Words = std::int32_t __attribute__((vector_size(16)));
using Quads = std::int64_t __attribute__((vector_size(16)));

constexpr std::ptrdiff_t BandRows = 16;
constexpr std::ptrdiff_t Lag = 2;
constexpr std::ptrdiff_t Lead = 4;  // steps before row 0's pixel 0, so that the band above's
                                    // last parts before it reach the pending sums
constexpr std::ptrdiff_t Skew = Lag * (BandRows - 1);  // the last row's lag behind the first
constexpr std::ptrdiff_t Left = 48;  // the planes' left margin, at least Lead + Skew
static_assert(Left >= Lead + Skew && ErrorBound < 128 - 37);

#define PIXMAR_LANES_INLINE [[gnu::always_inline]] inline

PIXMAR_LANES_INLINE Bytes load(const std::int8_t* from) {
    Bytes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
PIXMAR_LANES_INLINE void store(std::int8_t* to, Bytes v) { std::memcpy(to, &v, sizeof v); }
PIXMAR_LANES_INLINE Bytes splat(std::int32_t value) {
    return Bytes{} + static_cast<std::int8_t>(value);
}

// Lane c of m[j] goes to lane j of m[c], by interleaving 8-, 16-, 32- and
// 64-bit pieces.
PIXMAR_LANES_INLINE void transpose(Bytes (&m)[16]) {
    Bytes a[16];
    for (std::size_t k = 0; k < 8; ++k) {
        a[2 * k] = __builtin_shufflevector(m[2 * k], m[2 * k + 1], 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                           20, 5, 21, 6, 22, 7, 23);
        a[2 * k + 1] = __builtin_shufflevector(m[2 * k], m[2 * k + 1], 8, 24, 9, 25, 10, 26, 11, 27,
                                               12, 28, 13, 29, 14, 30, 15, 31);
    }
    Bytes b[16];
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t h = 0; h < 2; ++h) {
            const Pairs x = (Pairs)a[4 * k + h], y = (Pairs)a[4 * k + 2 + h];
            b[4 * k + 2 * h] = (Bytes)__builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
            b[4 * k + 2 * h + 1] = (Bytes)__builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
        }
    Bytes c[16];
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t j = 0; j < 4; ++j) {
            const Words x = (Words)b[8 * k + j], y = (Words)b[8 * k + 4 + j];
            c[8 * k + 2 * j] = (Bytes)__builtin_shufflevector(x, y, 0, 4, 1, 5);
            c[8 * k + 2 * j + 1] = (Bytes)__builtin_shufflevector(x, y, 2, 6, 3, 7);
        }
    for (std::size_t g = 0; g < 8; ++g) {
        const Quads x = (Quads)c[g], y = (Quads)c[8 + g];
        m[2 * g] = (Bytes)__builtin_shufflevector(x, y, 0, 2);
        m[2 * g + 1] = (Bytes)__builtin_shufflevector(x, y, 1, 3);
    }
}

// Lane i takes lane i - 1 (or i - 2) of `v`, the lowest lanes taking the
// highest of `above`, the rows above `v`'s.
PIXMAR_LANES_INLINE Bytes down1(Bytes v, Bytes above) {
    return __builtin_shufflevector(v, above, 31, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
}
PIXMAR_LANES_INLINE Bytes down2(Bytes v, Bytes above) {
    return __builtin_shufflevector(v, above, 30, 31, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
}

// The tones as steps over u: the tone and the level shown are the first
// plus each rise whose threshold u is above. The thresholds as v - 128 is
// compared with them: the greys 0..255 as -128..127.
struct Rises {
    Bytes threshold0, threshold1, threshold2, tone0, tone1, tone2, level0, level1, level2, first;
    // A rise not used has no threshold within the greys: it rises by 0.
    static std::int32_t threshold(std::int16_t above) {
        return above >= 0 && above <= 255 ? above - 128 : 127;
    }
    static std::int32_t rise(std::int16_t above, std::int16_t by) {
        return above >= 0 && above <= 255 ? by : 0;
    }
    explicit Rises(const DiffusionTables& t)
        : threshold0(splat(threshold(t.above[0]))),
          threshold1(splat(threshold(t.above[1]))),
          threshold2(splat(threshold(t.above[2]))),
          tone0(splat(rise(t.above[0], t.toneRise[0]))),
          tone1(splat(rise(t.above[1], t.toneRise[1]))),
          tone2(splat(rise(t.above[2], t.toneRise[2]))),
          level0(splat(rise(t.above[0], t.levelRise[0]))),
          level1(splat(rise(t.above[1], t.levelRise[1]))),
          level2(splat(rise(t.above[2], t.levelRise[2]))),
          first(splat(t.firstLevel)) {}
};

// threshold - v, limited to -128..127, from the threshold and v as their
// bytes less 128: e is above it when u = v + e is above the threshold (past
// the limit, e could not change that).
PIXMAR_LANES_INLINE Bytes gap(Bytes threshold, Bytes flipped) {
    return (Bytes)__builtin_ia32_psubsb128((Builtin)threshold, (Builtin)flipped);
}

// One step of 16 rows at `at`: the level of each pixel that takes part
// written over its grey. `e` is the error the step's pixels have been given;
// returns their parts. Only what waits for `e` is the chain from one step to
// the next: one comparison per tone, the tone's sum and the part.
PIXMAR_LANES_INLINE Bytes step(const Rises& k, std::int8_t* at, Bytes takes, Bytes e) {
    const Bytes v = load(at);
    const Bytes flipped = v ^ splat(0x80);
    const Bytes past0 = e > gap(k.threshold0, flipped), past1 = e > gap(k.threshold1, flipped),
                past2 = e > gap(k.threshold2, flipped);
    // The sums that wrap around are made unsigned.
    const Wrapping level = (Wrapping)k.first + (Wrapping)(past0 & k.level0) +
                           (Wrapping)(past1 & k.level1) + (Wrapping)(past2 & k.level2);
    store(at, ((Bytes)level & takes) | (v & ~takes));
    // err + 128 = u - tone + 128, exact in a byte: err lies within 127 of 0.
    const Wrapping tone =
        (Wrapping)(past0 & k.tone0) + (Wrapping)(past1 & k.tone1) + (Wrapping)(past2 & k.tone2);
    const Wrapping biased = (Wrapping)flipped + (Wrapping)e - tone;
    // err / 8 truncated toward zero: 7 added below 0 (where `biased`, read
    // as signed, is not below 0), then rounded down by a shift of the bytes
    // (in 16-bit pieces, the bits that come in from the next byte masked
    // off), less 16; 0 where the pixel takes no part.
    const Wrapping rounded = biased + (Wrapping)(((Bytes)biased >= 0) & 7);
    return (Bytes)(((Pairs)rounded >> 3) & (Pairs)(takes & 0x1F)) - (takes & 16);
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
          stepCount_((width + Lead + Skew + 15) / 16 * 16),
          stride_(Left + stepCount_),
          greys_(static_cast<std::size_t>(BandRows * stride_), 0),
          marks_(static_cast<std::size_t>(BandRows * stride_), 0),
          lanes_(static_cast<std::size_t>(BandRows * stepCount_)),
          takes_(static_cast<std::size_t>(BandRows * stepCount_)),
          above_(static_cast<std::size_t>(BandRows * (stepCount_ + 2 * BandRows)), 0) {}

    PIXMAR_LANES_INLINE void run(const DiffusionTables& tables) {
        const Rises rises(tables);
        for (std::ptrdiff_t y = 0; y < height_; y += BandRows) {
            const std::ptrdiff_t rows = std::min(BandRows, height_ - y);
            copyIn(y, rows);
            diffuseBand(rises);
            copyOut(y, rows);
        }
    }

private:
    // Pixel x of the band's row i in a plane.
    std::ptrdiff_t planeAt(std::ptrdiff_t i, std::ptrdiff_t x) const {
        return i * stride_ + Left + x;
    }

    // Steps t0 to t0 + 15 of the 16 rows of `plane` to `steps` (or back):
    // 16 pixels of each row, 2 further back in each row than in the one before.
    PIXMAR_LANES_INLINE void toSteps(const std::int8_t* plane, std::int8_t* steps,
                                     std::ptrdiff_t t0) const {
        Bytes m[16];
        for (std::ptrdiff_t i = 0; i < 16; ++i)
            m[i] = load(plane + planeAt(i, t0 - Lead - Lag * i));
        transpose(m);
        for (std::ptrdiff_t j = 0; j < 16; ++j) store(steps + (t0 + j) * BandRows, m[j]);
    }
    PIXMAR_LANES_INLINE void fromSteps(const std::int8_t* steps, std::int8_t* plane,
                                       std::ptrdiff_t t0) const {
        Bytes m[16];
        for (std::ptrdiff_t j = 0; j < 16; ++j) m[j] = load(steps + (t0 + j) * BandRows);
        transpose(m);
        for (std::ptrdiff_t i = 0; i < 16; ++i)
            store(plane + planeAt(i, t0 - Lead - Lag * i), m[i]);
    }

    PIXMAR_LANES_INLINE void copyIn(std::ptrdiff_t y0, std::ptrdiff_t rows) {
        const Steps steps = steps_;
        for (std::ptrdiff_t i = 0; i < BandRows; ++i) {
            std::int8_t* const greys = greys_.data() + planeAt(i, 0);
            std::int8_t* const marks = marks_.data() + planeAt(i, 0);
            if (i >= rows) {
                std::fill_n(marks, width_, std::int8_t{0});
                continue;
            }
            const std::uint8_t* const from = pixels_ + (y0 + i) * steps.row;
            const std::uint8_t* const takes = takesPart_ + (y0 + i) * steps.row;
            for (std::ptrdiff_t x = 0; x < width_; ++x) {
                greys[x] = static_cast<std::int8_t>(from[x * steps.column]);
                marks[x] = static_cast<std::int8_t>(takes[x * steps.column] != 0 ? -1 : 0);
            }
        }
        for (std::ptrdiff_t t0 = 0; t0 < stepCount_; t0 += 16) {
            toSteps(greys_.data(), lanes_.data(), t0);
            toSteps(marks_.data(), takes_.data(), t0);
        }
    }

    PIXMAR_LANES_INLINE void copyOut(std::ptrdiff_t y0, std::ptrdiff_t rows) {
        for (std::ptrdiff_t t0 = 0; t0 < stepCount_; t0 += 16)
            fromSteps(lanes_.data(), greys_.data(), t0);
        const Steps steps = steps_;
        for (std::ptrdiff_t i = 0; i < rows; ++i) {
            const std::int8_t* const greys = greys_.data() + planeAt(i, 0);
            std::uint8_t* const to = pixels_ + (y0 + i) * steps.row;
            for (std::ptrdiff_t x = 0; x < width_; ++x)
                to[x * steps.column] = static_cast<std::uint8_t>(greys[x]);
        }
    }

    // At step t: the pending sums for steps t to t + 3, the parts of step t
    // added to them, and the band above's parts of the same step, which it
    // left at t + 2 BandRows, read before this band overwrites them with its
    // own (0 before the first band and past the band above's last step).
    PIXMAR_LANES_INLINE void diffuseBand(const Rises& k) {
        std::int8_t* at = lanes_.data();
        const std::int8_t* takes = takes_.data();
        std::int8_t* parts = above_.data();
        Bytes e0{}, e1{}, e2{}, e3{};
        for (std::ptrdiff_t t = 0; t < stepCount_;
             ++t, at += BandRows, takes += BandRows, parts += BandRows) {
            const Bytes q = step(k, at, load(takes), e0);
            const Bytes bandAbove = load(parts + 2 * BandRows * BandRows);
            store(parts, q);
            const Bytes below = down1(q, bandAbove), twoBelow = down2(q, bandAbove);
            const Bytes next = q + below;  // to steps t + 1 and t + 2
            e0 = e1 + next;
            e1 = e2 + next;
            e2 = e3 + below;
            e3 = twoBelow;
        }
    }

    std::uint8_t* const pixels_;
    const std::uint8_t* const takesPart_;
    const std::ptrdiff_t width_, height_;
    const Steps steps_;
    const std::ptrdiff_t stepCount_, stride_;  // steps a band, a multiple of 16; plane row length
    std::vector<std::int8_t> greys_, marks_, lanes_, takes_, above_;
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
        // A fall is a rise modulo 256: the sum unsigned.
        using Wrapping = std::uint8_t __attribute__((vector_size(16)));
        const Bytes level = (Bytes)((Wrapping)first + (Wrapping)((flipped > above0) & rise0) +
                                    (Wrapping)((flipped > above1) & rise1) +
                                    (Wrapping)((flipped > above2) & rise2));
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

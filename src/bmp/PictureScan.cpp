#include "bmp/PictureScan.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/Wrap.h"
#include "bmp/PaletteGrey.h"
#include "bmp/PictureBytes.h"
#include "preview/Dither.h"
#include "preview/LevelMapping.h"

namespace pixmar {

namespace {
constexpr std::int32_t PageWidth = platform::CanvasWidth;
// The row correction grows at every 640th step, two rows of the page.
constexpr std::int32_t CorrectionPeriod = 2 * PageWidth;
// The second build sends a step that lands past this offset on to step 256,000.
constexpr std::int32_t MonoOffsetBound = 128000;
constexpr std::int32_t MonoJumpStep = 256000;

// The dithered level of each byte at one matrix entry. The levels of "/d" are
// 0, 1, 254 and 255, and "/g" only exchanges 0 and 1: each fits in a byte.
using LevelsByByte = std::array<std::uint8_t, 256>;

// The steps of a row whose polls only count down: step q of the row reads
// the byte at `position - q * scale` and writes the page at `offset - q`.
// The loop is kept short: what it reads is copied into locals first, since a
// byte written to the page may, for all the compiler can tell, change anything
// left in memory, which would then be read again at every step; and "/t" is
// decided once per stretch, not at each step.
struct QuietSteps {
    const PictureBytes& bytes;
    std::int64_t position;
    std::int64_t scale;
    std::int32_t offset;
    bool thicken;
    platform::Video& video;

    // Steps `first` to `last`, or every `stride`-th step of them from
    // `first`, each writing `valueOf(byte, q)`.
    template <class ValueOf>
    void steps(std::int64_t first, std::int64_t last, ValueOf valueOf,
               std::int64_t stride = 1) const {
        if (thicken)
            stepsWith<true>(first, last, stride, valueOf);
        else
            stepsWith<false>(first, last, stride, valueOf);
    }

    // Where steps `first` to `last` read and write, when the bytes they read
    // all lie in the file and the places they write do not cross the page's
    // wrap: step last - i reads read[i * scale] and writes to[i]. Both the
    // file positions and the page offsets fall by one step to the next, so
    // that steps which write their own places alone can be made up the page,
    // the file's bound and the page's wrap checked once for them all. Empty
    // `read` otherwise.
    struct UpThePage {
        std::span<const std::uint8_t> read;
        std::uint8_t* to = nullptr;
    };
    UpThePage upThePage(std::int64_t first, std::int64_t last) const {
        const std::uint32_t lowest = platform::Canvas::wrapOffset(std::int64_t{offset} - last);
        if (lowest + static_cast<std::uint64_t>(last - first) >= platform::PageSize) return {};
        return {bytes.within(position - last * scale, position - first * scale),
                video.canvas().page.data() + lowest};
    }

    // Steps `first` to `last` of a run that writes every byte as it is (no
    // grey option, no "/g", no "/t"). Where they can be made up the page,
    // which is the rule, the steps of a 320-wide picture copy a stretch of the
    // file to the page, and those of a 640-wide one every second byte of it:
    // loops that the compiler makes many bytes at a time.
    void copies(std::int64_t first, std::int64_t last) const {
        if (scale == 1 || scale == 2) {
            const UpThePage up = upThePage(first, last);
            if (!up.read.empty()) {
                const auto count = static_cast<std::size_t>(last - first + 1);
                if (scale == 1)
                    std::copy_n(up.read.data(), count, up.to);
                else
                    for (std::size_t i = 0; i < count; ++i) up.to[i] = up.read[2 * i];
                return;
            }
        }
        steps(first, last, [](std::uint8_t byte, std::int64_t) { return std::int16_t{byte}; });
    }

    // Steps `first` to `last`, each writing the value its byte has in
    // `outcomes`. Without "/t" each step writes its own place alone, so they
    // are made up the page where they can be.
    void lookups(std::int64_t first, std::int64_t last,
                 const std::array<StepOutcome, 256>& outcomes) const {
        if (!thicken) {
            const UpThePage up = upThePage(first, last);
            if (!up.read.empty()) {
                const auto count = static_cast<std::size_t>(last - first + 1);
                const auto apart = static_cast<std::size_t>(scale);
                const std::uint8_t* from = up.read.data();
                std::uint8_t* to = up.to;
                for (std::size_t i = 0; i < count; ++i)
                    to[i] = static_cast<std::uint8_t>(outcomes[from[i * apart]].value & 0xFF);
                return;
            }
        }
        steps(first, last,
              [&outcomes](std::uint8_t byte, std::int64_t) { return outcomes[byte].value; });
    }

    template <bool Thicken, class ValueOf>
    void stepsWith(std::int64_t first, std::int64_t last, std::int64_t stride,
                   ValueOf valueOf) const {
        const PictureBytes file = bytes;
        const std::int64_t step = scale;
        const std::int64_t from = position;
        const std::int32_t at = offset;
        platform::Video& page = video;
        for (std::int64_t q = first; q <= last; q += stride) {
            const std::uint8_t byte = file.at(static_cast<std::uint32_t>(wrap32(from - q * step)));
            const auto place = static_cast<std::int32_t>(at - q);
            const std::int16_t value = valueOf(byte, q);
            if constexpr (Thicken) thickenBlackAt(value, place, page);
            page.pokeCanvas(place, static_cast<std::uint8_t>(value & 0xFF));
        }
    }
};

// What a step writes for its byte at its canvas offset: looked up, but under
// "/d" the level step of the byte's grey at the step's place.
struct StepShaper {
    std::array<StepOutcome, 256> outcomes{};
    bool byPlace = false;  // "/d": by the matrix entry of the place
    bool asIs = false;     // no grey option, "/g" or "/t": each byte written as it is
    // Under "/d", the level of each byte (after "/g") at each matrix entry, and
    // the matrix entry of every place, worked out before the walk.
    std::array<LevelsByByte, 16> dithered{};
    std::optional<DitherGrid> grid;
    // Under "/e", where the scan notes each offset it writes.
    std::uint8_t* written = nullptr;

    std::int16_t valueAt(std::uint8_t byte, std::int32_t offset) const {
        return byPlace ? std::int16_t{dithered[grid->entryAt(offset)][byte]} : outcomes[byte].value;
    }
};

// The dithered level of every byte at every matrix entry: the upper of its
// grey's two levels at the entries that show it, the lower at the others.
// Each byte's count of entries that show the upper level is worked out once,
// and the table filled entry by entry from it with a mask, not a branch: a
// loop the compiler makes many bytes at a time (the scan makes the table at
// every run, and a branch here guesses wrong at every change of the levels).
std::array<LevelsByByte, 16> ditheredLevels(LevelSet levels, const Options& options,
                                            const std::array<StepOutcome, 256>& outcomes) {
    LevelsByByte upper{}, lower{}, shown{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const DitherTone tone =
            ditherTone(levels, outcomes[byte].greyLevel, options.thresholdOffset);
        upper[byte] = static_cast<std::uint8_t>(exchangeDarkest(options, tone.upper));
        lower[byte] = static_cast<std::uint8_t>(exchangeDarkest(options, tone.lower));
        shown[byte] = upperEntries(tone);
    }
    std::array<LevelsByByte, 16> dithered{};
    for (std::uint8_t entry = 0; entry < 16; ++entry)
        for (std::size_t byte = 0; byte < 256; ++byte) {
            // All ones where the entry shows the upper level, else zero.
            const auto mask = static_cast<std::uint8_t>(0u - std::uint32_t{entry < shown[byte]});
            dithered[entry][byte] =
                static_cast<std::uint8_t>(lower[byte] ^ ((lower[byte] ^ upper[byte]) & mask));
        }
    return dithered;
}

StepShaper makeShaper(const RunContext& run, platform::Files& files) {
    StepShaper shaper;
    shaper.outcomes = stepOutcomes(run.levelSet, run.options, run.scheme, files);
    shaper.byPlace = dependsOnPlace(run.options);
    if (shaper.byPlace) {
        shaper.dithered = ditheredLevels(run.levelSet, run.options, shaper.outcomes);
        shaper.grid.emplace(run.scheme.columnStep, run.scheme.rowStep);
    }
    shaper.asIs = !shaper.byPlace && !run.options.thicken && !run.options.diffusion;
    for (std::size_t byte = 0; byte < shaper.outcomes.size(); ++byte)
        shaper.asIs = shaper.asIs && shaper.outcomes[byte].value == static_cast<std::int16_t>(byte);
    return shaper;
}

// The dithered steps of one grid row as they lie up the page: page column
// `column + i` of the row reads `read[i * scale]` and writes `to[i]`, `count`
// columns in all. `cells` are the levels of the four cells of the row's matrix
// row, `CellWidth` columns each. Whole periods of four cells are made as one
// unrolled pattern, each column with its cell's levels, so that no column
// looks up its entry.
template <std::uint32_t CellWidth>
void ditheredColumns(const std::array<const LevelsByByte*, 4>& cells, const std::uint8_t* read,
                     std::int64_t scale, std::uint8_t* to, std::uint32_t column,
                     std::uint32_t count) {
    constexpr std::uint32_t Period = 4 * CellWidth;
    // In locals: a byte written to the page may, for all the compiler can
    // tell, change what `cells` holds.
    const std::array<const LevelsByByte*, 4> levelsOf = cells;
    const std::uint32_t end = column + count;
    std::uint32_t x = column;
    auto oneColumn = [&](const LevelsByByte& levels) {
        *to++ = levels[*read];
        read += scale;
        ++x;
    };
    while (x < end && x % Period != 0) oneColumn(*levelsOf[x / CellWidth % 4]);
    while (end - x >= Period)
        for (const LevelsByByte* levels : levelsOf)
            for (std::uint32_t i = 0; i < CellWidth; ++i) oneColumn(*levels);
    while (x < end) oneColumn(*levelsOf[x / CellWidth % 4]);
}

// Steps `first` to `end` of one grid row without "/t", made up the page by
// ditheredColumns: they each write their own place alone, so they may go in
// any order. Only where the bytes they read all lie in the file and the
// places they write do not cross the page's wrap; false, with nothing
// written, where they do or where the scheme's cell width has no pattern.
bool ditheredRowUpThePage(const StepShaper& shaper, const QuietSteps& quiet,
                          const DitherGrid::Row& row, std::int64_t first, std::int64_t end) {
    const QuietSteps::UpThePage up = quiet.upThePage(first, end);
    if (up.read.empty()) return false;
    const std::uint8_t* read = up.read.data();
    std::uint8_t* to = up.to;
    const auto count = static_cast<std::uint32_t>(end - first + 1);
    // Step `end` lies lowest on the page, at this column of the row.
    const auto column = static_cast<std::uint32_t>(row.column - (end - first));
    const std::uint8_t* cellEntries = BayerMatrix[row.matrixRow];
    const std::array<const LevelsByByte*, 4> cells = {
        &shaper.dithered[cellEntries[0]], &shaper.dithered[cellEntries[1]],
        &shaper.dithered[cellEntries[2]], &shaper.dithered[cellEntries[3]]};
    switch (shaper.grid->cellWidth()) {
        case 1: ditheredColumns<1>(cells, read, quiet.scale, to, column, count); break;
        case 2: ditheredColumns<2>(cells, read, quiet.scale, to, column, count); break;
        case 4: ditheredColumns<4>(cells, read, quiet.scale, to, column, count); break;
        default: return false;
    }
    return true;
}

// Dithered steps, split where they leave a row of the dither grid, so that
// each part reads its entries from one row. Kept out of line: the loops it
// makes get the registers to themselves.
[[gnu::noinline]] void ditheredStretch(const StepShaper& shaper, const QuietSteps& quiet,
                                       std::int64_t first, std::int64_t last) {
    const DitherGrid& grid = *shaper.grid;
    while (first <= last) {
        const DitherGrid::Row row = grid.rowAt(static_cast<std::int32_t>(quiet.offset - first));
        const std::int64_t end = std::min<std::int64_t>(last, first + row.column);
        if (quiet.thicken || !ditheredRowUpThePage(shaper, quiet, row, first, end)) {
            // Step q lands at column row.column - (q - first) of the row.
            const std::int64_t columnOfStep0 = first + row.column;
            quiet.steps(first, end, [&](std::uint8_t byte, std::int64_t q) {
                const auto entry = (*row.entries)[static_cast<std::size_t>(columnOfStep0 - q)];
                return std::int16_t{shaper.dithered[entry][byte]};
            });
        }
        first = end + 1;
    }
}

// Notes the `count` page offsets from `lowest` up, each taken modulo 65,536,
// as written. A stretch notes its places at once, before its steps: a mark
// stored at each step would be a byte store that, for all the compiler can
// tell, changes what the steps read, and would cost the scan as much again.
void noteWritten(std::uint8_t* written, std::int64_t lowest, std::int64_t count) {
    if (count <= 0) return;
    constexpr std::int64_t Size = platform::PageSize;
    if (count >= Size) {
        std::fill_n(written, Size, std::uint8_t{1});
        return;
    }
    const std::int64_t start = platform::Canvas::wrapOffset(lowest);
    const std::int64_t toEnd = std::min(count, Size - start);
    std::fill_n(written + start, toEnd, std::uint8_t{1});
    std::fill_n(written, count - toEnd, std::uint8_t{1});
}

// Steps `first` to `last` of a row, whose polls only count down.
[[gnu::noinline]] void quietStretch(const StepShaper& shaper, const QuietSteps& quiet,
                                    std::int64_t first, std::int64_t last) {
    // Step q writes offset - q: the stretch covers offset - last to offset - first.
    if (shaper.written != nullptr)
        noteWritten(shaper.written, quiet.offset - last, last - first + 1);
    if (shaper.byPlace)
        ditheredStretch(shaper, quiet, first, last);
    else if (shaper.asIs)
        quiet.copies(first, last);
    else
        quiet.lookups(first, last, shaper.outcomes);
}

// The walk over the file: its state in members, the one-step rule, and the
// steps of a row that follow a step of it, made many at a time.
class Walk {
public:
    Walk(const RunContext& run, platform::Platform& platform, const StepShaper& shaper);
    // Every step up to the end of the walk; false when Escape was polled.
    bool walk();
    // The state as the last step left it, and the grey level of its byte
    // where a grey option gave one.
    ScanState state() const;

private:
    struct StepDone {
        bool escaped = false;
        bool rowFollows = false;  // the next steps may be made as the rest of its row
        std::int32_t step = 0;    // the step made, before its increment
        std::int32_t column = 0;  // its column remainder
    };
    StepDone oneStep();
    std::int64_t stepsLeftInRow(std::int32_t done, std::int32_t column) const;
    bool restOfRow(std::int32_t done, std::int64_t sameRow);
    void fetch(std::int32_t product);
    bool treatAndPoll();
    // The step's value at its offset, noted under "/e".
    void write() {
        video_.pokeCanvas(canvasOffset_, static_cast<std::uint8_t>(stepValue_ & 0xFF));
        if (shaper_.written != nullptr)
            shaper_.written[static_cast<std::uint16_t>(canvasOffset_)] = 1;
    }

    const Options& options_;
    platform::Video& video_;
    platform::Keyboard& keyboard_;
    const StepShaper& shaper_;
    const PictureBytes bytes_;
    const std::int64_t scale_;
    const std::int32_t expectedSize_;
    const std::int32_t offsetLimit_;
    const bool jumps_;
    // Each step multiplies `step` by `scale` and divides the 32-bit product
    // again. While the product fits in 32 bits, that is for every step below
    // this one, that gives `step` back, and only the fetch needs the product.
    // A negative step, read as an unsigned number, is past them too.
    const std::uint64_t exactSteps_;
    // What the row correction adds each time, 16 bits wide.
    const std::int16_t correctionStep_;

    std::int32_t step_ = 0;
    std::int32_t filePosition_ = 0;
    std::int16_t rowCorrection_ = 0;
    std::int32_t canvasOffset_ = 0;
    std::int16_t stepValue_ = 0;
    std::uint8_t fetched_ = 0;  // the last byte read, which gives the grey level
};

Walk::Walk(const RunContext& run, platform::Platform& platform, const StepShaper& shaper)
    : options_(run.options),
      video_(platform.video),
      keyboard_(platform.keyboard),
      shaper_(shaper),
      bytes_(platform.files),
      scale_(run.picture.scale),
      expectedSize_(run.picture.expectedSize),
      offsetLimit_(run.picture.offsetLimit),
      jumps_(run.levelSet == LevelSet::TwoLevelsAndPattern),
      exactSteps_(scale_ == 0 ? 0
                              : static_cast<std::uint64_t>(
                                    std::numeric_limits<std::int32_t>::max() / scale_ + 1)),
      correctionStep_(wrap16((scale_ - 1) * PageWidth)) {}

bool Walk::walk() {
    do {
        const StepDone done = oneStep();
        if (done.escaped) return false;
        if (done.rowFollows && !restOfRow(done.step, stepsLeftInRow(done.step, done.column)))
            return false;
    } while (step_ <= expectedSize_);
    return true;
}

ScanState Walk::state() const {
    const bool grey = options_.brightnessClasses || options_.paletteGrey;
    return {.step = step_,
            .filePosition = filePosition_,
            .rowCorrection = rowCorrection_,
            .canvasOffset = canvasOffset_,
            .stepValue = stepValue_,
            .greyLevel = grey ? shaper_.outcomes[fetched_].greyLevel : std::int16_t{0}};
}

// The fetch of the byte `product` before the expected end of the file. A
// negative position is a huge unsigned offset, past the end: it reads 0.
void Walk::fetch(std::int32_t product) {
    filePosition_ = wrap32(std::int64_t{expectedSize_} - product);
    fetched_ = bytes_.at(static_cast<std::uint32_t>(filePosition_));
}

// Grey options and level mapping, looked up, "/t" writes included; then the
// poll. False when Escape ends the run.
bool Walk::treatAndPoll() {
    stepValue_ = shaper_.valueAt(fetched_, canvasOffset_);
    thickenBlack(options_, stepValue_, canvasOffset_, video_);
    return keyboard_.pollKey() != EscapeKeyText;
}

// One step as the walk defines it, from its fetch to the step that follows.
Walk::StepDone Walk::oneStep() {
    // The byte `step * scale` before the expected end of the file.
    const bool exact = static_cast<std::uint64_t>(std::int64_t{step_}) < exactSteps_;
    const std::int32_t product = wrap32(step_ * scale_);
    fetch(product);
    if (!exact) step_ = wrap32(truncatingDivide(product, scale_));

    // Where it goes: the row base with the quotient made non-negative, and the
    // column part, which runs from 320 down to 1.
    const std::int32_t row = step_ / PageWidth;
    const std::int32_t column = step_ % PageWidth;
    const std::int64_t rowBase = PageWidth * std::int64_t{row < 0 ? -row : row};
    // The test reads the step cut to its low 16 bits, as a 16-bit register
    // holds it: past step 65,535 the corrections fall at 65,536 + 640k, not at
    // the multiples of 640 of the whole step.
    if (static_cast<std::uint16_t>(step_) % CorrectionPeriod == 0)
        rowCorrection_ = wrap16(rowCorrection_ + correctionStep_);
    canvasOffset_ = wrap32(rowBase - rowCorrection_ + (PageWidth - column));

    // The second build's jump. A step already at or past the jump would be
    // sent back to it for ever (pictures 1,280 or more wide); it ends the walk.
    const bool jumped = jumps_ && canvasOffset_ > MonoOffsetBound;
    if (jumped) step_ = step_ >= MonoJumpStep ? expectedSize_ : MonoJumpStep;

    if (!treatAndPoll()) return {.escaped = true};

    // Past the limit this is the last step, and nothing is written.
    const bool written = canvasOffset_ <= offsetLimit_;
    if (written)
        write();
    else
        step_ = expectedSize_;
    const std::int32_t done = step_;
    step_ = wrap32(std::int64_t{step_} + 1);
    return {.rowFollows = exact && !jumped && written, .step = done, .column = column};
}

// Up to its column 319, before the next row correction, the steps after step
// `done` differ from it only by one column and one canvas offset less each:
// the same place rule, without the division, and still within the limits of
// the jump and of the end test since their offsets only fall.
std::int64_t Walk::stepsLeftInRow(std::int32_t done, std::int32_t column) const {
    const std::int32_t low16 = static_cast<std::uint16_t>(done);
    const std::int32_t nextMultiple = (low16 / CorrectionPeriod + 1) * CorrectionPeriod;
    const std::int32_t toCorrection = (nextMultiple < 65536 ? nextMultiple : 65536) - low16;
    return std::min<std::int64_t>({PageWidth - 1 - column, toCorrection - 1,
                                   std::int64_t{expectedSize_} - done,
                                   static_cast<std::int64_t>(exactSteps_) - 1 - done});
}

// The `sameRow` steps after step `done`. Their polls are counted at once
// while the keyboard says they can only count down; the others are made one
// by one. False when Escape was polled; the state is then that step's.
bool Walk::restOfRow(std::int32_t done, std::int64_t sameRow) {
    const std::int64_t firstPosition = std::int64_t{expectedSize_} - std::int64_t{done} * scale_;
    const std::int32_t firstOffset = canvasOffset_;
    const QuietSteps quiet{bytes_, firstPosition, scale_, firstOffset, options_.thicken, video_};
    const std::uint64_t stop = keyboard_.pollEach(
        1, static_cast<std::uint64_t>(sameRow) + 1,
        [&](std::uint64_t from, std::uint64_t to) {
            quietStretch(shaper_, quiet, static_cast<std::int64_t>(from),
                         static_cast<std::int64_t>(to) - 1);
            return to;
        },
        [&](std::uint64_t at) {
            const auto k = static_cast<std::int64_t>(at);
            fetch(wrap32(std::int64_t{done} * scale_ + k * scale_));
            canvasOffset_ = static_cast<std::int32_t>(firstOffset - k);
            if (!treatAndPoll()) return false;
            write();
            return true;
        });
    if (stop <= static_cast<std::uint64_t>(sameRow)) {
        step_ = static_cast<std::int32_t>(done + static_cast<std::int64_t>(stop));
        return false;
    }
    if (sameRow > 0) {
        // The last of them, as its fetch and shaping left it.
        step_ = static_cast<std::int32_t>(done + sameRow + 1);
        fetch(wrap32((done + sameRow) * scale_));
        canvasOffset_ = static_cast<std::int32_t>(firstOffset - sameRow);
        stepValue_ = shaper_.valueAt(fetched_, canvasOffset_);
    }
    return true;
}

}  // namespace

std::array<StepOutcome, 256> stepOutcomes(LevelSet levels, const Options& options,
                                          const SizeScheme& scheme, platform::Files& files) {
    std::array<StepOutcome, 256> outcomes{};
    for (std::size_t byte = 0; byte < outcomes.size(); ++byte) {
        const GreyStep step =
            applyGreyOptions(options, files, {.value = static_cast<std::int16_t>(byte)});
        StepOutcome& outcome = outcomes[byte];
        outcome.greyValue = step.value;
        outcome.greyLevel = step.greyLevel;
        if (!dependsOnPlace(options))
            outcome.value = shapeStepValue(levels, options, step.value, step.greyLevel, 0, scheme);
    }
    return outcomes;
}

ScanEnd scanPicture(const RunContext& run, platform::Platform& platform) {
    ScanEnd end;
    StepShaper shaper = makeShaper(run, platform.files);
    if (run.options.diffusion) {
        end.written.assign(platform::PageSize, 0);
        shaper.written = end.written.data();
    }
    Walk walk(run, platform, shaper);
    const bool finished = walk.walk();
    end.state = walk.state();
    if (!finished) {
        end.end = PhaseEnd::Escaped;
        return end;
    }

    platform.speaker.click(platform::LongClickHalfPeriodSteps);
    platform.files.closeFile();
    return end;
}

}  // namespace pixmar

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
// The second build sends a step that lands past this offset on to step 256,000.
constexpr std::int32_t MonoOffsetBound = 128000;
constexpr std::int32_t MonoJumpStep = 256000;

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

    // Steps `first` to `last` of a run that writes every byte as it is (no
    // grey option, no "/g", no "/t"). Both the file positions and the page
    // offsets fall by one step to the next, so where the bytes read lie in the
    // file and the places written on the page without a wrap, which is the
    // rule, the steps of a 320-wide picture copy a stretch of the file to the
    // page, and those of a 640-wide one every second byte of it: loops that
    // the compiler makes many bytes at a time.
    void copies(std::int64_t first, std::int64_t last) const {
        const std::int64_t lowest = std::int64_t{offset} - last;
        std::array<std::uint8_t, platform::PageSize>& page = video.canvas().page;
        if ((scale == 1 || scale == 2) && lowest >= 0 && offset - first < std::ssize(page)) {
            // Step last - i reads read[i * scale] and writes page[lowest + i].
            const std::span<const std::uint8_t> read =
                bytes.within(position - last * scale, position - first * scale);
            if (!read.empty()) {
                const auto count = static_cast<std::size_t>(last - first + 1);
                std::uint8_t* to = page.data() + lowest;
                if (scale == 1)
                    std::copy_n(read.data(), count, to);
                else
                    for (std::size_t i = 0; i < count; ++i) to[i] = read[2 * i];
                return;
            }
        }
        steps(first, last, [](std::uint8_t byte, std::int64_t) { return std::int16_t{byte}; });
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

}  // namespace

std::array<StepOutcome, 256> stepOutcomes(LevelSet levels, const Options& options,
                                          const SizeScheme& scheme, platform::Files& files) {
    std::array<StepOutcome, 256> outcomes{};
    for (std::size_t byte = 0; byte < outcomes.size(); ++byte) {
        ScanState step;
        step.stepValue = static_cast<std::int16_t>(byte);
        applyGreyOptions(options, files, step);
        StepOutcome& outcome = outcomes[byte];
        outcome.greyValue = step.stepValue;
        outcome.greyLevel = step.greyLevel;
        if (!dependsOnPlace(options))
            outcome.value =
                shapeStepValue(levels, options, step.stepValue, step.greyLevel, 0, scheme);
    }
    return outcomes;
}

PhaseEnd scanPicture(RunContext& run, platform::Platform& platform) {
    const PictureInfo& info = run.picture;
    const Options& options = run.options;
    platform::Files& files = platform.files;
    platform::Video& video = platform.video;
    platform::Keyboard& keyboard = platform.keyboard;
    const std::int64_t scale = info.scale;
    const std::int32_t expectedSize = info.expectedSize;
    const std::int32_t offsetLimit = info.offsetLimit;
    const bool jumps = run.levelSet == LevelSet::TwoLevelsAndPattern;
    const PictureBytes bytes(files);
    const std::array<StepOutcome, 256> outcomes =
        stepOutcomes(run.levelSet, options, run.scheme, files);
    // What a step writes for its byte at its canvas offset: looked up, but
    // under "/d" the level step of the byte's grey at the step's place.
    const bool byPlace = dependsOnPlace(options);
    // Under "/d", the level of each byte (after "/g") at each matrix entry,
    // and the matrix entry of every place, are worked out before the loop.
    using LevelsByByte = std::array<std::int16_t, 256>;
    std::array<LevelsByByte, 16> dithered{};
    std::optional<DitherGrid> grid;
    if (byPlace) {
        std::array<DitherTone, 256> tones{};
        LevelsByByte upper{}, lower{};
        for (std::size_t byte = 0; byte < 256; ++byte) {
            tones[byte] =
                ditherTone(run.levelSet, outcomes[byte].greyLevel, options.thresholdOffset);
            upper[byte] = exchangeDarkest(options, tones[byte].upper);
            lower[byte] = exchangeDarkest(options, tones[byte].lower);
        }
        for (std::size_t entry = 0; entry < 16; ++entry)
            for (std::size_t byte = 0; byte < 256; ++byte)
                dithered[entry][byte] =
                    showsUpper(tones[byte], static_cast<int>(entry)) ? upper[byte] : lower[byte];
        grid.emplace(run.scheme.columnStep, run.scheme.rowStep);
    }
    // Without a grey option, "/g" or "/t", each step writes its byte as it is.
    bool asIs = !byPlace && !options.thicken;
    for (std::size_t byte = 0; byte < outcomes.size(); ++byte)
        asIs = asIs && outcomes[byte].value == static_cast<std::int16_t>(byte);
    auto shape = [&](std::uint8_t byte, std::int32_t offset) {
        return byPlace ? dithered[grid->entryAt(offset)][byte] : outcomes[byte].value;
    };
    // Items 1 and 4 multiply `step` by `scale` and divide the 32-bit product
    // again. While the product fits in 32 bits, that is for every step up to
    // this one, they give `step` back, and only the fetch needs the product.
    // A negative step, read as an unsigned number, is past them too.
    const std::uint64_t exactSteps =
        scale == 0
            ? 0
            : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() / scale + 1);
    // What the row correction adds each time, 16 bits wide.
    const std::int16_t correctionStep = wrap16((scale - 1) * 320);

    // The state lives in locals during the loop. The record gets each step's
    // fetch position before the step polls, and the rest when the scan ends.
    std::int32_t step = 0;
    std::int32_t filePosition = 0;
    std::int16_t rowCorrection = 0;
    std::int32_t canvasOffset = 0;
    std::int16_t stepValue = 0;
    std::uint8_t fetched = 0;  // the last byte read, which gives the grey level
    auto keepState = [&] {
        ScanState& s = run.scan;
        s.step = step;
        s.filePosition = filePosition;
        s.rowCorrection = rowCorrection;
        s.canvasOffset = canvasOffset;
        s.stepValue = stepValue;
        if (options.brightnessClasses || options.paletteGrey)
            s.greyLevel = outcomes[fetched].greyLevel;
    };
    // Items 2-3: the fetch of the byte `product` before the expected end of
    // the file. A negative position is a huge unsigned offset, past the end:
    // it reads 0.
    auto fetch = [&](std::int32_t product) {
        filePosition = wrap32(std::int64_t{expectedSize} - product);
        fetched = bytes.at(static_cast<std::uint32_t>(filePosition));
    };
    // Items 9-11: grey options and level mapping, looked up, "/t" writes
    // included; then the poll. False when Escape ends the run.
    auto treatAndPoll = [&] {
        stepValue = shape(fetched, canvasOffset);
        thickenBlack(options, stepValue, canvasOffset, video);
        run.scan.filePosition = filePosition;
        return keyboard.pollKey() != EscapeKeyText;
    };

    bool escaped = false;
    do {
        // 1-4: fetch the byte `step * scale` before the expected end of the file.
        const bool exact = static_cast<std::uint64_t>(std::int64_t{step}) < exactSteps;
        const std::int32_t product = wrap32(step * scale);
        fetch(product);
        if (!exact) step = wrap32(truncatingDivide(product, scale));

        // 5-7: where it goes: the row base with the quotient made non-negative,
        // and the column part, which runs from 320 down to 1.
        const std::int32_t row = step / 320;
        const std::int32_t column = step % 320;
        const std::int64_t rowBase = 320 * std::int64_t{row < 0 ? -row : row};
        // The test reads the step cut to its low 16 bits, as a 16-bit register
        // holds it: past step 65,535 the corrections fall at 65,536 + 640k, not
        // at the multiples of 640 of the whole step.
        if (static_cast<std::uint16_t>(step) % 640 == 0)
            rowCorrection = wrap16(rowCorrection + correctionStep);
        canvasOffset = wrap32(rowBase - rowCorrection + (320 - column));

        // 8: the second build's jump. A step already at or past the jump would be
        // sent back to it for ever (pictures 1,280 or more wide); it ends the scan.
        const bool jumped = jumps && canvasOffset > MonoOffsetBound;
        if (jumped) step = step >= MonoJumpStep ? expectedSize : MonoJumpStep;

        if (!treatAndPoll()) {
            escaped = true;
            break;
        }

        // 12: past the limit this is the last step, and nothing is written.
        const bool written = canvasOffset <= offsetLimit;
        if (written)
            video.pokeCanvas(canvasOffset, static_cast<std::uint8_t>(stepValue & 0xFF));
        else
            step = expectedSize;

        // 13, and the steps that follow in the same row. Up to its column 319,
        // before the next row correction, the next steps differ from this one
        // only by one column and one canvas offset less each: the same place
        // rule, without the division, and still within the limits of items 8
        // and 12 since their offsets only fall.
        const std::int32_t done = step;
        step = wrap32(std::int64_t{step} + 1);
        if (!exact || jumped || !written) continue;
        const std::int32_t low16 = static_cast<std::uint16_t>(done);
        const std::int32_t nextMultiple = (low16 / 640 + 1) * 640;
        const std::int32_t toCorrection = (nextMultiple < 65536 ? nextMultiple : 65536) - low16;
        const std::int64_t sameRow = std::min<std::int64_t>(
            {319 - column, toCorrection - 1, std::int64_t{expectedSize} - done,
             static_cast<std::int64_t>(exactSteps) - 1 - done});
        // Their polls are counted at once while the keyboard says they can
        // only count down; the others are made one by one.
        const std::int64_t firstPosition = std::int64_t{expectedSize} - std::int64_t{done} * scale;
        const std::int32_t firstOffset = canvasOffset;
        const QuietSteps quiet{bytes, firstPosition, scale, firstOffset, options.thicken, video};
        std::int64_t k = 1;
        while (k <= sameRow) {
            const std::int64_t quietLast =
                std::min<std::int64_t>(sameRow, k - 1 + keyboard.quietPolls());
            if (byPlace) {
                // Split where the steps leave a row of the dither grid, so
                // that each part reads its entries from one row.
                for (std::int64_t first = k; first <= quietLast;) {
                    const DitherGrid::Row row =
                        grid->rowAt(static_cast<std::int32_t>(firstOffset - first));
                    const std::int64_t last = std::min<std::int64_t>(quietLast, first + row.column);
                    // Step q lands at column row.column - (q - first) of the row.
                    const std::int64_t columnOfStep0 = first + row.column;
                    const auto& entries = *row.entries;
                    auto entryOf = [&entries, columnOfStep0](std::int64_t q) {
                        return entries[static_cast<std::size_t>(columnOfStep0 - q)];
                    };
                    if (options.thicken)
                        quiet.steps(first, last, [&](std::uint8_t byte, std::int64_t q) {
                            return dithered[entryOf(q)][byte];
                        });
                    else {
                        // Without "/t" each step writes its own place alone, so
                        // the steps may go in any order: those of one entry, one
                        // every `period` steps, in one pass with its levels.
                        const std::int64_t period = grid->period();
                        for (std::int64_t q = first; q <= std::min(last, first + period - 1); ++q)
                            quiet.steps(
                                q, last,
                                [&levels = dithered[entryOf(q)]](std::uint8_t byte, std::int64_t) {
                                    return levels[byte];
                                },
                                period);
                    }
                    first = last + 1;
                }
            } else if (asIs)
                quiet.copies(k, quietLast);
            else
                quiet.steps(k, quietLast, [&outcomes](std::uint8_t byte, std::int64_t) {
                    return outcomes[byte].value;
                });
            keyboard.countQuietPolls(static_cast<std::uint32_t>(quietLast - k + 1));
            k = quietLast + 1;
            if (k > sameRow) break;
            fetch(wrap32(std::int64_t{done} * scale + k * scale));
            canvasOffset = static_cast<std::int32_t>(firstOffset - k);
            if (!treatAndPoll()) break;
            video.pokeCanvas(canvasOffset, static_cast<std::uint8_t>(stepValue & 0xFF));
            ++k;
        }
        if (k <= sameRow) {  // Escape
            step = static_cast<std::int32_t>(done + k);
            escaped = true;
            break;
        }
        if (sameRow > 0) {
            // The last of them, as items 3-10 left it.
            step = static_cast<std::int32_t>(done + sameRow + 1);
            fetch(wrap32((done + sameRow) * scale));
            canvasOffset = static_cast<std::int32_t>(firstOffset - sameRow);
            stepValue = shape(fetched, canvasOffset);
        }
    } while (step <= expectedSize);
    keepState();
    if (escaped) return PhaseEnd::Escaped;

    platform.speaker.click(400);
    files.closeFile();
    return PhaseEnd::Done;
}

}  // namespace pixmar

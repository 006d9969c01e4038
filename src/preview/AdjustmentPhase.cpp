#include "preview/AdjustmentPhase.h"

#include <array>

#include "base/Texts.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"

namespace pixmar {

namespace {

constexpr int ResetChoice = 69;  // what "/p" leaves in the choice after every visited pixel
using platform::HighlightColour;

class Adjustment {
public:
    Adjustment(const RunContext& run, platform::Platform& platform)
        : run_(run), platform_(platform), video_(platform.video), keyboard_(platform.keyboard) {}

    AdjustmentEnd run() {
        applyLevelPalette(run_.levelSet, video_);
        for (;;) {
            bool settled = false;
            PhaseEnd end = search(settled);
            if (end != PhaseEnd::Done || !settled) return {end, choice_};
            platform_.speaker.click(platform::ShortClickHalfPeriodSteps);
        }
    }

private:
    bool mono() const { return run_.levelSet == LevelSet::TwoLevelsAndPattern; }

    std::uint8_t patternAt(std::int32_t x, std::int32_t y) const {
        return (x + y) % (2 * run_.scheme.columnStep) == 0 ? std::uint8_t{0} : std::uint8_t{255};
    }

    // Visits the pixels from (1, 1) row by row, polling once per pixel, up to
    // the first one that holds no final level, which it settles.
    PhaseEnd search(bool& settled) {
        const std::uint8_t* page = video_.canvas().page.data();
        if (keyboard_.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
        // The visit after the first pixel may run a block pass, which polls;
        // the visits after it only reset the choice again.
        if (!isFinalLevel(run_.levelSet, page[FirstVisited]))
            return settleAndVisit(page[FirstVisited], settled);
        if (PhaseEnd end = afterVisit(); end != PhaseEnd::Done) return end;
        // Then the other pixels, many at a time while their polls can only
        // count down.
        bool escaped = false;
        const std::uint64_t found = keyboard_.pollEach(
            FirstVisited + 1u, EndVisited,
            [&](std::uint64_t from, std::uint64_t to) {
                return from + firstNonFinal(run_.levelSet,
                                            {page + from, static_cast<std::size_t>(to - from)});
            },
            [&](std::uint64_t at) {
                escaped = keyboard_.pollKey() == EscapeKeyText;
                return !escaped && isFinalLevel(run_.levelSet, page[at]);
            });
        if (escaped) return PhaseEnd::Escaped;
        if (found < EndVisited) return settleAndVisit(page[found], settled);
        return PhaseEnd::Done;
    }

    PhaseEnd settleAndVisit(std::uint8_t c, bool& settled) {
        if (PhaseEnd end = settle(c); end != PhaseEnd::Done) return end;
        settled = true;
        return afterVisit();
    }

    PhaseEnd settle(std::uint8_t c) {
        video_.setPaletteEntry(c, HighlightColour.red, HighlightColour.green, HighlightColour.blue);
        // The second build settles 1 as the pattern. Under "/a" it does so without
        // a key; every other value is asked about, "/a" or not.
        bool patternWithoutKey = mono() && c == 1 && run_.options.thresholds;
        if (!patternWithoutKey) {
            // Keys typed before the question belong to the polls of the search:
            // they are consumed, and an Escape among them ends the run there.
            while (platform::KeyText early = keyboard_.takeTypedAhead())
                if (early == EscapeKeyText) return PhaseEnd::Escaped;
            const std::uint8_t* page = video_.canvas().page.data();
            const std::uint32_t remaining =
                undecidedValues(run_.levelSet, {page + FirstVisited, EndVisited - FirstVisited});
            platform::KeyText key =
                keyboard_.waitKey(texts::adjustmentQuestion(run_.levelSet, c, remaining));
            if (!key) return PhaseEnd::InputEnded;
            // Escape ends the run here as at every poll: the wait is where a
            // person most often wants to stop.
            if (key == EscapeKeyText) return PhaseEnd::Escaped;
            if (std::optional<int> choice = choiceForKey(run_.levelSet, *key)) {
                choice_ = *choice;
                platform_.speaker.click(platform::LongClickHalfPeriodSteps);
            }
        }
        if (mono() && c == 1) choice_ = PatternChoice;
        return repaint(c);
    }

    // Pixels (1, 1) to (320, 200), row by row, are page offsets 321 to 64320
    // in order: the repaint walks them as one stretch of the page.
    static constexpr std::uint32_t FirstVisited = platform::Canvas::pixelOffset(1, 1);
    static constexpr std::uint32_t EndVisited =
        platform::Canvas::pixelOffset(platform::CanvasWidth, platform::CanvasHeight) + 1u;
    static_assert(EndVisited - FirstVisited == platform::VisibleBytes,
                  "no wrap between the first and last pixel");

    PhaseEnd repaint(std::uint8_t c) {
        const int choice = choice_;
        const auto value = static_cast<std::uint8_t>(choice & 0xFF);
        std::uint8_t* page = video_.canvas().page.data();
        // One poll per pixel; those that the keyboard says can only count
        // down are counted for a stretch of pixels at once.
        auto paint = [&](std::uint64_t from, std::uint64_t to) {
            if (choice == PatternChoice) {
                for (std::uint64_t offset = from; offset < to; ++offset) {
                    if (page[offset] != c) continue;
                    const auto y = static_cast<std::int32_t>((offset - 1u) / platform::CanvasWidth);
                    const auto x = static_cast<std::int32_t>(offset) - platform::CanvasWidth * y;
                    page[offset] = patternAt(x, y);
                }
            } else {
                // Every byte of the stretch written back, changed or not: a
                // loop the compiler can run many bytes at a time.
                for (std::uint64_t offset = from; offset < to; ++offset)
                    page[offset] = page[offset] == c ? value : page[offset];
            }
            return to;
        };
        const std::uint64_t stop =
            keyboard_.pollEach(FirstVisited, EndVisited, paint, [&](std::uint64_t at) {
                if (keyboard_.pollKey() == EscapeKeyText) return false;
                paint(at, at + 1);
                return true;
            });
        return stop < EndVisited ? PhaseEnd::Escaped : PhaseEnd::Done;
    }

    PhaseEnd afterVisit() {
        if (!run_.options.blockPass) return PhaseEnd::Done;
        if (choice_ == PatternChoice) {
            // Up to lastSampleRow, not to 199 as the pass after the scan: a last
            // block row that starts below the output's grid is left as it is.
            if (PhaseEnd end = blockPass(run_.scheme, run_.scheme.lastSampleRow, platform_);
                end != PhaseEnd::Done)
                return end;
        }
        choice_ = ResetChoice;
        return PhaseEnd::Done;
    }

    const RunContext& run_;
    platform::Platform& platform_;
    platform::Video& video_;
    platform::Keyboard& keyboard_;
    // What a repaint writes: the value of the last recognised answer, the
    // pattern, or under "/p" the value that every visited pixel leaves.
    int choice_ = 255;
};

}  // namespace

bool isFinalLevel(LevelSet levels, std::uint8_t value) {
    if (levels == LevelSet::FourLevels)
        return value == 0 || value == 1 || value == 254 || value == 255;
    return value == 0 || value == 255;
}

std::size_t firstNonFinal(LevelSet levels, std::span<const std::uint8_t> bytes) {
    // The final levels lie side by side around 0, modulo 256: 254, 255, 0, 1
    // with four levels, 255, 0 with two. Shifted up by 2 (or 1), they are the
    // values below 4 (or 2), a test the compiler can make on many bytes at
    // once, where a table lookup goes byte by byte. Whole blocks of final
    // levels are passed over; the first block that holds another value is
    // searched byte by byte.
    const bool four = levels == LevelSet::FourLevels;
    const std::uint8_t shift = four ? 2 : 1;
    const std::uint8_t count = four ? 4 : 2;
    auto other = [shift, count](std::uint8_t value) {
        return static_cast<std::uint8_t>(value + shift) >= count;
    };
    constexpr std::size_t Block = 64;
    std::size_t at = 0;
    for (; bytes.size() - at >= Block; at += Block) {
        std::uint8_t any = 0;
        for (std::size_t k = 0; k < Block; ++k) any |= std::uint8_t{other(bytes[at + k])};
        if (any != 0) break;
    }
    while (at < bytes.size() && !other(bytes[at])) ++at;
    return at;
}

std::uint32_t undecidedValues(LevelSet levels, std::span<const std::uint8_t> bytes) {
    std::array<bool, 256> seen{};
    for (std::uint8_t value : bytes) seen[value] = true;
    std::uint32_t count = 0;
    for (std::size_t value = 0; value < seen.size(); ++value)
        if (seen[value] && !isFinalLevel(levels, static_cast<std::uint8_t>(value))) ++count;
    return count;
}

std::optional<int> choiceForKey(LevelSet levels, std::uint8_t key) {
    if (levels == LevelSet::FourLevels) {
        switch (key) {
            case '1': return 255;
            case '2': return 254;
            case '3': return 1;
            case '4': return 0;
            default: return std::nullopt;
        }
    }
    switch (key) {
        case '1': return 255;
        case '2': return PatternChoice;
        case '3': return 0;
        default: return std::nullopt;
    }
}

AdjustmentEnd runAdjustmentPhase(const RunContext& run, platform::Platform& platform) {
    return Adjustment(run, platform).run();
}

}  // namespace pixmar

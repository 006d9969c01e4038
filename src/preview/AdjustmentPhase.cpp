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
    Adjustment(RunContext& run, platform::Platform& platform)
        : run_(run), platform_(platform), video_(platform.video), keyboard_(platform.keyboard) {
        for (int v = 0; v < 256; ++v)
            final_[static_cast<std::size_t>(v)] =
                isFinalLevel(run.levelSet, static_cast<std::uint8_t>(v));
    }

    PhaseEnd run() {
        applyLevelPalette(run_.levelSet, video_);
        for (;;) {
            bool settled = false;
            PhaseEnd end = search(settled);
            if (end != PhaseEnd::Done) return end;
            if (!settled) return PhaseEnd::Done;
            platform_.speaker.click(40);
        }
    }

private:
    bool mono() const { return run_.levelSet == LevelSet::TwoLevelsAndPattern; }

    std::uint8_t patternAt(std::int32_t x, std::int32_t y) const {
        return (x + y) % (2 * run_.scheme.columnStep) == 0 ? std::uint8_t{0} : std::uint8_t{255};
    }

    PhaseEnd search(bool& settled) {
        for (std::int32_t y = 1; y <= 200; ++y) {
            for (std::int32_t x = 1; x <= 320; ++x) {
                if (keyboard_.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
                std::uint8_t c = video_.getPixel(x, y);
                if (!final_[c]) {
                    if (PhaseEnd end = settle(c); end != PhaseEnd::Done) return end;
                    settled = true;
                }
                if (PhaseEnd end = afterVisit(); end != PhaseEnd::Done) return end;
                if (settled) return PhaseEnd::Done;
            }
        }
        return PhaseEnd::Done;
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
            platform::KeyText key = keyboard_.waitKey(texts::adjustmentQuestion(run_.levelSet, c));
            if (!key) return PhaseEnd::InputEnded;
            if (std::optional<int> choice = choiceForKey(run_.levelSet, *key)) {
                run_.currentChoice = *choice;
                platform_.speaker.click(400);
            }
        }
        if (mono() && c == 1) run_.currentChoice = PatternChoice;
        return repaint(c);
    }

    PhaseEnd repaint(std::uint8_t c) {
        const int choice = run_.currentChoice;
        const auto value = static_cast<std::uint8_t>(choice & 0xFF);
        std::uint32_t quiet = 0;
        std::uint32_t counted = 0;
        for (std::int32_t y = 1; y <= 200; ++y) {
            for (std::int32_t x = 1; x <= 320; ++x) {
                // The polls that the keyboard says can only count down are
                // counted here, in locals, and handed to it before the next
                // real poll and at the end: a repaint polls 64,000 times.
                if (quiet > 0) {
                    --quiet;
                    ++counted;
                } else {
                    keyboard_.countQuietPolls(counted);
                    counted = 0;
                    if (keyboard_.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;
                    quiet = keyboard_.quietPolls();
                }
                if (video_.getPixel(x, y) != c) continue;
                video_.putPixel(x, y, choice == PatternChoice ? patternAt(x, y) : value);
            }
        }
        keyboard_.countQuietPolls(counted);
        return PhaseEnd::Done;
    }

    PhaseEnd afterVisit() {
        if (!run_.options.blockPass) return PhaseEnd::Done;
        if (run_.currentChoice == PatternChoice) {
            // Up to lastSampleRow, not to 199 as the pass after the scan: a last
            // block row that starts below the output's grid is left as it is.
            if (PhaseEnd end = blockPass(run_.scheme, run_.scheme.lastSampleRow, platform_);
                end != PhaseEnd::Done)
                return end;
        }
        run_.currentChoice = ResetChoice;
        return PhaseEnd::Done;
    }

    RunContext& run_;
    platform::Platform& platform_;
    platform::Video& video_;
    platform::Keyboard& keyboard_;
    std::array<bool, 256> final_{};
};

}  // namespace

bool isFinalLevel(LevelSet levels, std::uint8_t value) {
    if (levels == LevelSet::FourLevels)
        return value == 0 || value == 1 || value == 254 || value == 255;
    return value == 0 || value == 255;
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

PhaseEnd runAdjustmentPhase(RunContext& run, platform::Platform& platform) {
    return Adjustment(run, platform).run();
}

}  // namespace pixmar

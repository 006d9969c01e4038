#include "bmp/PictureScan.h"

#include <limits>

#include "base/Wrap.h"
#include "bmp/PaletteGrey.h"
#include "bmp/PictureBytes.h"
#include "preview/LevelMapping.h"

namespace pixmar {

namespace {
// The second build sends a step that lands past this offset on to step 256,000.
constexpr std::int32_t MonoOffsetBound = 128000;
constexpr std::int32_t MonoJumpStep = 256000;
}  // namespace

std::array<StepOutcome, 256> stepOutcomes(LevelSet levels, const Options& options,
                                          platform::Files& files) {
    std::array<StepOutcome, 256> outcomes{};
    for (std::size_t byte = 0; byte < outcomes.size(); ++byte) {
        ScanState step;
        step.stepValue = static_cast<std::int16_t>(byte);
        applyGreyOptions(options, files, step);
        outcomes[byte].value = shapeStepValue(levels, options, step.stepValue, step.greyLevel);
        outcomes[byte].greyLevel = step.greyLevel;
    }
    return outcomes;
}

PhaseEnd scanPicture(RunContext& run, platform::Platform& platform) {
    const PictureInfo& info = run.picture;
    const Options& options = run.options;
    ScanState& s = run.scan;
    platform::Files& files = platform.files;
    platform::Video& video = platform.video;
    const std::int64_t scale = info.scale;
    const PictureBytes bytes(files);
    const std::array<StepOutcome, 256> outcomes = stepOutcomes(run.levelSet, options, files);
    const bool setsGreyLevel = options.brightnessClasses || options.paletteGrey;
    // Items 1 and 4 multiply `step` by `scale` and divide the 32-bit product
    // again. While the product fits in 32 bits, that is for every step up to
    // this one, they give `step` back, and only the fetch needs the product.
    const std::int64_t lastExactStep =
        scale == 0 ? -1 : std::numeric_limits<std::int32_t>::max() / scale;

    s.step = 0;
    s.rowCorrection = 0;
    do {
        // 1-4: fetch the byte `step * scale` before the expected end of the file.
        const std::int32_t product = wrap32(s.step * scale);
        s.filePosition = wrap32(std::int64_t{info.expectedSize} - product);
        // A negative position is a huge unsigned offset, past the end: it reads 0.
        s.stepValue = bytes.at(static_cast<std::uint32_t>(s.filePosition));
        if (s.step < 0 || s.step > lastExactStep) s.step = wrap32(truncatingDivide(product, scale));

        // 5-7: where it goes. The column part runs from 320 down to 1.
        std::int64_t rowBase = 320 * nonNegativeQuotient(s.step, 320);
        // The test reads the step cut to its low 16 bits, as a 16-bit register
        // holds it: past step 65,535 the corrections fall at 65,536 + 640k, not
        // at the multiples of 640 of the whole step.
        if (static_cast<std::uint16_t>(s.step) % 640 == 0)
            s.rowCorrection = wrap16(s.rowCorrection + wrap16((scale - 1) * 320));
        s.canvasOffset = wrap32(rowBase - s.rowCorrection + (320 - s.step % 320));

        // 8: the second build's jump. A step already at or past the jump would be
        // sent back to it for ever (pictures 1,280 or more wide); it ends the scan.
        if (run.levelSet == LevelSet::TwoLevelsAndPattern && s.canvasOffset > MonoOffsetBound)
            s.step = s.step >= MonoJumpStep ? info.expectedSize : MonoJumpStep;

        // 9-10: grey options and level mapping, looked up; "/t" writes included.
        const StepOutcome& outcome = outcomes[static_cast<std::uint8_t>(s.stepValue)];
        if (setsGreyLevel) s.greyLevel = outcome.greyLevel;
        s.stepValue = outcome.value;
        thickenBlack(options, s.stepValue, s.canvasOffset, video);

        // 11: Escape ends the run at once.
        if (platform.keyboard.pollKey() == EscapeKeyText) return PhaseEnd::Escaped;

        // 12: past the limit this is the last step, and nothing is written.
        if (s.canvasOffset > info.offsetLimit)
            s.step = info.expectedSize;
        else
            video.pokeCanvas(s.canvasOffset, static_cast<std::uint8_t>(s.stepValue & 0xFF));

        s.step = wrap32(std::int64_t{s.step} + 1);
    } while (s.step <= info.expectedSize);

    platform.speaker.click(400);
    files.closeFile();
    return PhaseEnd::Done;
}

}  // namespace pixmar

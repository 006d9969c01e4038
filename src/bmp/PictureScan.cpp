#include "bmp/PictureScan.h"

#include "base/Wrap.h"
#include "bmp/BmpReader.h"
#include "bmp/PaletteGrey.h"
#include "preview/LevelMapping.h"

namespace pixmar {

namespace {
// The second build sends a step that lands past this offset on to step 256,000.
constexpr std::int32_t MonoOffsetBound = 128000;
constexpr std::int32_t MonoJumpStep = 256000;
}  // namespace

PhaseEnd scanPicture(RunContext& run, platform::Platform& platform) {
    const PictureInfo& info = run.picture;
    const Options& options = run.options;
    ScanState& s = run.scan;
    platform::Files& files = platform.files;
    platform::Video& video = platform.video;
    const std::int64_t scale = info.scale;

    s.step = 0;
    s.rowCorrection = 0;
    do {
        // 1-4: fetch the byte `step * scale` before the expected end of the file.
        s.step = wrap32(s.step * scale);
        s.filePosition = wrap32(std::int64_t{info.expectedSize} - s.step);
        // A negative position is a huge unsigned offset, past the end: it reads 0.
        s.stepValue = readHeaderByte(files, static_cast<std::uint32_t>(s.filePosition));
        s.step = wrap32(truncatingDivide(s.step, scale));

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

        // 9-10: grey options and level mapping, "/t" writes included.
        applyGreyOptions(options, files, s);
        s.stepValue = shapeStepValue(run.levelSet, options, s.stepValue, s.greyLevel,
                                     s.canvasOffset, run.scheme);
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

#include "support/ReferenceScan.h"

#include "base/Wrap.h"
#include "bmp/BmpReader.h"
#include "bmp/PaletteGrey.h"
#include "preview/LevelMapping.h"

namespace pixmar::testing {

ReferenceScanEnd referenceScan(const RunContext& run, platform::Platform& platform) {
    const PictureInfo& info = run.picture;
    const Options& options = run.options;
    const std::int64_t scale = info.scale;
    ScanState s;
    do {
        // The byte `step * scale` before the expected end of the file, and the
        // step back from the 32-bit product.
        s.step = wrap32(std::int64_t{s.step} * scale);
        s.filePosition = wrap32(std::int64_t{info.expectedSize} - s.step);
        s.stepValue = readHeaderByte(platform.files, static_cast<std::uint32_t>(s.filePosition));
        s.step = wrap32(truncatingDivide(s.step, scale));

        // Its place: the row base, the row correction at every 640th step of
        // the low 16 bits, and the column part from 320 down to 1.
        const std::int64_t rowBase = 320 * nonNegativeQuotient(s.step, 320);
        if (static_cast<std::uint16_t>(s.step) % 640 == 0)
            s.rowCorrection = wrap16(s.rowCorrection + wrap16((scale - 1) * 320));
        s.canvasOffset = wrap32(rowBase - s.rowCorrection + (320 - s.step % 320));

        // The second build's jump; a step already at or past it ends the scan,
        // where it would otherwise be sent back to it for ever.
        if (run.levelSet == LevelSet::TwoLevelsAndPattern && s.canvasOffset > 128000)
            s.step = s.step >= 256000 ? info.expectedSize : 256000;

        const GreyStep grey = applyGreyOptions(options, platform.files, {s.stepValue, s.greyLevel});
        s.stepValue = grey.value;
        s.greyLevel = grey.greyLevel;
        s.stepValue = shapeStepValue(run.levelSet, options, s.stepValue, s.greyLevel,
                                     s.canvasOffset, run.scheme);
        thickenBlack(options, s.stepValue, s.canvasOffset, platform.video);
        if (platform.keyboard.pollKey() == EscapeKeyText) return {PhaseEnd::Escaped, s};

        if (s.canvasOffset > info.offsetLimit)
            s.step = info.expectedSize;
        else
            platform.video.pokeCanvas(s.canvasOffset,
                                      static_cast<std::uint8_t>(s.stepValue & 0xFF));
        s.step = wrap32(std::int64_t{s.step} + 1);
    } while (s.step <= info.expectedSize);
    platform.speaker.click(400);
    platform.files.closeFile();
    return {PhaseEnd::Done, s};
}

}  // namespace pixmar::testing

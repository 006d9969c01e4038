/*
 * Averages palette colours read from the open picture file into grey levels, from which a step's
 * value and level are reworked.
 */
#include "bmp/PaletteGrey.h"

#include "bmp/BmpReader.h"

namespace pixmar {

std::int16_t paletteGrey(platform::Files& files, std::int32_t index) {
    // Index 255 gives 1074, the last entry before the pixels at 1078.
    auto entry = static_cast<std::uint32_t>(54 + 4 * index);
    int blue = readHeaderByte(files, entry);
    int green = readHeaderByte(files, entry + 1);
    int red = readHeaderByte(files, entry + 2);
    return static_cast<std::int16_t>((blue + green + red) / 3);
}

GreyStep applyGreyOptions(const Options& options, platform::Files& files, GreyStep step) {
    auto grey = [&](std::int16_t index) {
        const std::int16_t g = paletteGrey(files, index);
        return options.inverse ? static_cast<std::int16_t>(255 - g) : g;
    };
    if (options.brightnessClasses) {
        step.greyLevel = grey(step.value);
        step.value = static_cast<std::int16_t>(step.greyLevel / 50);
    }
    // Runs second because it reads the changed value: with both options, grey 130 becomes class 2,
    // then entry 2's grey replaces 130.
    if (options.paletteGrey) step.greyLevel = grey(step.value);
    return step;
}

}  // namespace pixmar

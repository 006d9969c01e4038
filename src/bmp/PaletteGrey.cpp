#include "bmp/PaletteGrey.h"

#include "bmp/BmpReader.h"

namespace pixmar {

std::int16_t paletteGrey(platform::Files& files, std::int32_t index) {
    auto entry = static_cast<std::uint32_t>(54 + 4 * index);
    int blue = readHeaderByte(files, entry);
    int green = readHeaderByte(files, entry + 1);
    int red = readHeaderByte(files, entry + 2);
    return static_cast<std::int16_t>((blue + green + red) / 3);
}

void applyGreyOptions(const Options& options, platform::Files& files, ScanState& scan) {
    auto grey = [&](std::int16_t index) {
        const std::int16_t g = paletteGrey(files, index);
        return options.inverse ? static_cast<std::int16_t>(255 - g) : g;
    };
    if (options.brightnessClasses) {
        scan.greyLevel = grey(scan.stepValue);
        scan.stepValue = static_cast<std::int16_t>(scan.greyLevel / 50);
    }
    if (options.paletteGrey) scan.greyLevel = grey(scan.stepValue);
}

}  // namespace pixmar

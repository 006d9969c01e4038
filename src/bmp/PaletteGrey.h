// Brightness from the picture's own palette, for "/s" and "/c".
#pragma once

#include <cstdint>

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

// (blue + green + red) / 3 of palette entry `index`, truncated; its bytes are
// read from the picture file, blue, green then red, each by its own
// positioning. The scan reads each entry once, for its table of what a step
// makes of each byte (bmp/PictureScan.h).
std::int16_t paletteGrey(platform::Files& files, std::int32_t index);

// A step's value and the grey level kept from step to step.
struct GreyStep {
    std::int16_t value = 0;
    std::int16_t greyLevel = 0;
};

// "/s" replaces the step's value by a brightness class 0..5 (grey / 50);
// "/c" then takes the grey level of the entry the value now names. Under "/i"
// both take 255 - grey. Without either the step is returned as it came.
GreyStep applyGreyOptions(const Options& options, platform::Files& files, GreyStep step);

}  // namespace pixmar

/*
 * Builds one square-wave period by converting delay steps to a sample count for each half.
 */
#include "backends/window/ClickWave.h"

#include <algorithm>

namespace pixmar::platform {

std::vector<std::int16_t> clickWave(int halfPeriodSteps, int sampleRate) {
    if (halfPeriodSteps <= 0 || sampleRate <= 0) return {};
    const std::int64_t microseconds = std::int64_t{halfPeriodSteps} * DelayStepMicroseconds;
    // Rounded to the nearest sample.
    const std::int64_t half =
        std::max<std::int64_t>(1, (microseconds * sampleRate + 500000) / 1000000);
    // Everything starts low, then the first half is raised. At 44100 Hz, 400 steps are 2000
    // microseconds, giving 88 samples per half.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(2 * half),
                                      static_cast<std::int16_t>(-ClickAmplitude));
    std::fill_n(samples.begin(), half, ClickAmplitude);
    return samples;
}

}  // namespace pixmar::platform

/*
 * Checks that clickWave gives one square period, its first half at +ClickAmplitude and its second
 * at -ClickAmplitude, and that a half period of zero or less gives an empty wave.
 */
#include "backends/window/ClickWave.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pixmar::platform {
namespace {

struct WaveCase {
    int halfPeriod;
    // Rounded to the nearest sample, but at least one: 40 steps are 200 microseconds, 8.82
    // samples, so 9; 1 step is 0.22 samples, yet 1.
    std::size_t samplesPerHalf;
};

// 5 microseconds a step at 44.1 kHz: 400 steps are 2 ms, 88.2 samples.
const WaveCase WaveCases[] = {{400, 88}, {40, 9}, {1, 1}};

class ClickWaveTest : public ::testing::TestWithParam<WaveCase> {};

TEST_P(ClickWaveTest, IsOneSquarePeriodAsLongAsTheTwoHalfPeriods) {
    const auto wave = clickWave(GetParam().halfPeriod, 44100);
    const std::size_t half = GetParam().samplesPerHalf;
    // Asserted first, since the iterators below would run past the end of a shorter wave.
    ASSERT_EQ(wave.size(), 2 * half);
    EXPECT_TRUE(std::all_of(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(half),
                            [](std::int16_t s) { return s == ClickAmplitude; }));
    EXPECT_TRUE(std::all_of(wave.begin() + static_cast<std::ptrdiff_t>(half), wave.end(),
                            [](std::int16_t s) { return s == -ClickAmplitude; }));
}

INSTANTIATE_TEST_SUITE_P(HalfPeriods, ClickWaveTest, ::testing::ValuesIn(WaveCases),
                         [](const auto& info) {
                             return "HalfPeriod" + std::to_string(info.param.halfPeriod);
                         });

TEST(ClickWave, NoHalfPeriodNoSound) {
    EXPECT_TRUE(clickWave(0, 44100).empty());
    EXPECT_TRUE(clickWave(-400, 44100).empty());
}

}  // namespace
}  // namespace pixmar::platform

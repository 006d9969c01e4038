// The speaker click as sound samples.
//
// The PC speaker gives a click as one pulse: on, a busy wait of halfPeriod
// delay steps, off, the same wait again. Here that is one period of a square
// wave, high for halfPeriod steps and low for as many, each delay step
// `DelayStepMicroseconds` long: 400 steps make a 4 ms click, 40 steps 0.4 ms.
#pragma once

#include <cstdint>
#include <vector>

namespace pixmar::platform {

inline constexpr int DelayStepMicroseconds = 5;
inline constexpr int ClickSampleRate = 44100;
inline constexpr std::int16_t ClickAmplitude = 8000;  // about a quarter of full scale

// Signed 16-bit mono samples at `sampleRate`; each half holds at least one
// sample for a positive half period. Empty for a half period of 0 or less.
std::vector<std::int16_t> clickWave(int halfPeriodSteps, int sampleRate);

}  // namespace pixmar::platform

// The adjustment phase: the page searched until it holds only final levels.
//
// A search visits page offsets 321 to 64,320 (rows 1 to 200, columns 1 to 320,
// so column 320 is column 0 of the row below and row 200 lies past the visible
// page). The first value met that is not a final level turns red, one key says
// what it becomes, every pixel of it is repainted, and a new search starts
// after a short click. Each search settles at most one value: n undecided values
// take n + 1 searches. Every visited pixel polls the keyboard.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

bool isFinalLevel(LevelSet levels, std::uint8_t value);

// The first of `bytes` that is not a final level, or `bytes.size()`: the
// search's test over a stretch of the page, made many bytes at a time.
std::size_t firstNonFinal(LevelSet levels, std::span<const std::uint8_t> bytes);

// How many different values of `bytes` are not final levels: the values that
// the searches have yet to settle, when `bytes` is the stretch they visit.
std::uint32_t undecidedValues(LevelSet levels, std::span<const std::uint8_t> bytes);

// A choice that writes a fixed pattern of 0 and 255 instead of one value.
inline constexpr int PatternChoice = -1;

// The choice an answer key makes, or nothing when the key is not in the map.
//   key    four levels   two levels
//   "1"    255           255
//   "2"    254           pattern
//   "3"    1             0
//   "4"    0             -
std::optional<int> choiceForKey(LevelSet levels, std::uint8_t key);

struct AdjustmentEnd {
    // Done when the page holds only final levels; Escaped on Escape;
    // InputEnded when an answer was needed and no key can come any more.
    PhaseEnd end = PhaseEnd::Done;
    // The choice a repaint would write next, as the phase left it: 255 at the
    // start, then each recognised answer's, and 69 after every visited pixel
    // under "/p".
    int choice = 255;
};

AdjustmentEnd runAdjustmentPhase(const RunContext& run, platform::Platform& platform);

}  // namespace pixmar

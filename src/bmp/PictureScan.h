// The picture scan: the file walked backwards from the end of the pixel data,
// one byte per step and `scale` bytes apart, each step's value shaped by the
// grey and level options and written to the page, the column mirrored so that
// the picture stands upright.
//
// A 320-wide picture is drawn pixel for pixel, a 640-wide one at half size.
// The walk keeps its odd corners on purpose, because files made with it depend
// on them: the step whose column remainder is 0 lands at column 0 two rows
// lower, step 0 reads past the pixel data into pixel (0, 1), and with scale 2
// the 16-bit row correction wraps at step 65,280.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

// What one step makes of a fetched byte: the value and the grey level the
// grey options leave, and the value the step writes, where that does not
// depend on the step's place.
struct alignas(8) StepOutcome {  // 8 bytes: an index is a shift
    std::int16_t value = 0;
    std::int16_t greyValue = 0;
    std::int16_t greyLevel = 0;
};

// Whether the value a step writes depends on where it lands: only the
// dithered level step ("/c" with "/d") looks at the canvas offset.
inline bool dependsOnPlace(const Options& options) { return options.paletteGrey && options.dither; }

// The outcome of every byte value under the run's options: the grey options
// ("/s", "/c") and the level mapping ("/c" with or without "/a", "/g"), exactly
// as a step applies them. The picture cannot change during the run, so every
// step that fetches the same byte makes the same of it, and the scan looks the
// outcome up instead of reading the palette entry again at every step. The
// grey level is that of "/s" or "/c"; without either it is 0, and a step
// leaves the grey level as it was. Under "/d" the scan brings the grey to its
// level at each step's place.
std::array<StepOutcome, 256> stepOutcomes(LevelSet levels, const Options& options,
                                          const SizeScheme& scheme, platform::Files& files);

// The walk's state as its last step left it: the step counter after that
// step, its fetch position, the row correction, its canvas offset and value,
// and the grey level that "/s" or "/c" gave its byte (0 without either).
struct ScanState {
    std::int32_t step = 0;
    std::int32_t filePosition = 0;
    std::int16_t rowCorrection = 0;
    std::int32_t canvasOffset = 0;
    std::int16_t stepValue = 0;
    std::int16_t greyLevel = 0;
};

// What the scan made besides the page.
struct ScanEnd {
    // Escaped when Escape was polled: then the picture file stays open and no
    // click is given. Done otherwise, after the click and with the file closed.
    PhaseEnd end = PhaseEnd::Done;
    ScanState state;
    // Under "/e", 1 at each page offset that the scan wrote and 0 elsewhere,
    // for the diffusion that follows; empty otherwise.
    std::vector<std::uint8_t> written;
};

ScanEnd scanPicture(const RunContext& run, platform::Platform& platform);

}  // namespace pixmar

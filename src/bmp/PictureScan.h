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

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

// Escaped when Escape was polled: then the picture file stays open and no
// click is given. Done otherwise, after the click and with the file closed.
PhaseEnd scanPicture(RunContext& run, platform::Platform& platform);

}  // namespace pixmar

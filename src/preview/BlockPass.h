// The page redrawn in blocks of the sampling grid: each columnStep x rowStep
// block takes the colour of its top-left pixel, the one the output samples.
// Corners start at column 1 and row 1. Blocks are not clipped: the block at
// the right edge carries into column 0 of the next row, and the last block row
// may reach rows 200 and 201, below the visible page.
#pragma once

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

// Block rows start at 1, 1 + rowStep, ... while not above `lastRowStart`.
// One key poll per block; Escaped when it saw Escape.
PhaseEnd blockPass(const SizeScheme& scheme, std::int32_t lastRowStart,
                   platform::Platform& platform);

}  // namespace pixmar

// The graphics page made ready for a conversion: graphics mode, the size
// scheme, the grey ramp, and under "/a" the colours of the final levels.
#pragma once

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

//   scheme            1    2    3    4    5
//   lastColumn      130  130  130  130  130
//   lastRow          63   63   93  133   63
//   grobWidth        77  154  154  318  131
//   columnStep        4    2    2    1    2   320 / (lastColumn + 1) + adjust
//   rowStep           3    3    2    1    3   200 / (lastRow + 1) + adjust
//   lastSampleRow   196  196  197  198  196   199 - rowStep
//   rowsPerPlane     66   66   99  198   64   198 / rowStep
//   digitsPerRow     20   40   40   80   34   318 / (4 columnStep) + 1
//
// Scheme 5 ("/5") is the HP48's screen exactly, 131 x 64, shown whole by
// PICT STO: the grid of scheme 2, of which it keeps the first 64 rows and the
// first 136 columns (131 and the spare ones of the last byte).
SizeScheme chooseSizeScheme(int schemeNumber);

// Entry i gets grey i + 40 on all three components. Past entry 23 the value
// exceeds 63 and the DAC keeps its low 6 bits, so the ramp starts again every
// 64 entries (entry 24 black, 87 white). The repeating ramp is intended: the
// classic path shows raw palette indexes in it, and keeps it on purpose.
void loadGreyRamp(platform::Video& video);

// Four levels: 1 (30,20,0), 254 (45,35,0), 255 (60,50,0), 0 black, in that order.
// Two levels:  1 (40,30,0), 255 (60,50,0), 0 black; 254 keeps its ramp grey.
void applyLevelPalette(LevelSet levels, platform::Video& video);

// Graphics mode, the grey ramp and under "/a" the levels' colours; returns
// the size scheme that "/1" to "/5" chose.
SizeScheme setUpCanvas(LevelSet levels, const Options& options, platform::Video& video);

}  // namespace pixmar

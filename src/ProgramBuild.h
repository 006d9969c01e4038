// Which of the two programs a build makes, from PIXMAR_TWO_LEVELS: pixmar,
// of four levels, or pixmar-mono, of two levels and a pattern. Shared by the
// command-line programs (main.cpp) and the browser's modules
// (backends/web/WebMain.cpp), which are built once per program.
#pragma once

#include "base/RunContext.h"

#ifndef PIXMAR_TWO_LEVELS
#error "PIXMAR_TWO_LEVELS must be 0 (pixmar) or 1 (pixmar-mono)"
#endif

namespace pixmar {

inline constexpr LevelSet BuildLevelSet =
    PIXMAR_TWO_LEVELS ? LevelSet::TwoLevelsAndPattern : LevelSet::FourLevels;
inline constexpr const char* ProgramName = PIXMAR_TWO_LEVELS ? "pixmar-mono" : "pixmar";

}  // namespace pixmar

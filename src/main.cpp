// pixmar / pixmar-mono: PC BMP to HP48 GROB. The build decides the level set.
#include "backends/common/Backend.h"
#include "run/CommandLine.h"
#include "run/Driver.h"

#ifndef PIXMAR_TWO_LEVELS
#error "PIXMAR_TWO_LEVELS must be 0 (pixmar) or 1 (pixmar-mono)"
#endif

namespace {
constexpr pixmar::LevelSet BuildLevelSet =
    PIXMAR_TWO_LEVELS ? pixmar::LevelSet::TwoLevelsAndPattern : pixmar::LevelSet::FourLevels;
constexpr const char* ProgramName = PIXMAR_TWO_LEVELS ? "pixmar-mono" : "pixmar";
}  // namespace

int main(int argc, char** argv) {
    std::string tail = pixmar::platform::commandTailFromArguments(argc, argv);
    const std::string picture = pixmar::pictureNameOf(pixmar::normaliseCommandTail(tail));
    const std::string title =
        picture.empty() ? ProgramName : std::string(ProgramName) + " - " + picture;
    auto backend = pixmar::platform::chooseBackend({ProgramName, title});
    return pixmar::runProgram(backend->platform(), BuildLevelSet, tail);
}

// pixmar / pixmar-mono: PC BMP to HP48 GROB. The build decides the level set.
#include "backends/codecs/CodecModule.h"
#include "backends/common/Backend.h"
#include "base/Texts.h"
#include "run/CommandLine.h"
#include "run/Driver.h"

#include <string>
#include <vector>

#ifndef PIXMAR_TWO_LEVELS
#error "PIXMAR_TWO_LEVELS must be 0 (pixmar) or 1 (pixmar-mono)"
#endif

namespace {
constexpr pixmar::LevelSet BuildLevelSet =
    PIXMAR_TWO_LEVELS ? pixmar::LevelSet::TwoLevelsAndPattern : pixmar::LevelSet::FourLevels;
constexpr const char* ProgramName = PIXMAR_TWO_LEVELS ? "pixmar-mono" : "pixmar";
}  // namespace

int main(int argc, char** argv) {
    const pixmar::CommandLine commandLine =
        pixmar::commandLineFromArguments(std::vector<std::string>(argv + 1, argv + argc));
    const std::string& picture = commandLine.pictureName;
    const std::string title =
        picture.empty() ? ProgramName : std::string(ProgramName) + " - " + picture;
    auto backend = pixmar::platform::chooseBackend({ProgramName, title});
    // The decoders' module is loaded only if a picture needs it.
    pixmar::codecs::ModuleDecoders decoders;
    int code = pixmar::runProgram(backend->platform(), BuildLevelSet, commandLine, &decoders);
    // As the GNU tools do: text that did not reach standard output is a failure
    // of the run (a written file stays as it is).
    if (auto failure = backend->finishTextOutput(); failure != pixmar::platform::FileError::None) {
        backend->platform().messages.error(pixmar::texts::standardOutputFailed(failure));
        code = 1;
    }
    return code;
}

// pixmar / pixmar-mono: a picture to an HP48 GROB. The build decides the level set.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramBuild.h"
#include "backends/codecs/CodecModule.h"
#include "backends/common/Backend.h"
#include "backends/common/MessageLine.h"
#include "backends/common/PosixFiles.h"
#include "base/Texts.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "run/Help.h"

#ifndef PIXMAR_VERSION
#error "PIXMAR_VERSION must be the project's version, \"1.0\""
#endif

namespace {
using pixmar::BuildLevelSet;
using pixmar::ProgramName;

// The usage or the version on standard output; 1 when it could not be written.
int answerInfoRequest(pixmar::InfoRequest request) {
    const std::string text = request == pixmar::InfoRequest::Help
                                 ? pixmar::helpText(BuildLevelSet, ProgramName)
                                 : pixmar::texts::versionLine(ProgramName, PIXMAR_VERSION);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    pixmar::platform::writeMessageLine(
        stderr, ProgramName,
        pixmar::texts::standardOutputFailed(pixmar::platform::fileErrorFromErrno(errno)));
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        if (auto request = pixmar::infoRequestOf(argv[1]); request != pixmar::InfoRequest::None)
            return answerInfoRequest(request);
    // After the first argument, every one that names an existing file, of
    // whatever kind, is another picture.
    auto namesAFile = [](std::string_view argument) {
        struct stat status {};
        return ::lstat(std::string(argument).c_str(), &status) == 0;
    };
    const pixmar::CommandLine commandLine = pixmar::commandLineFromArguments(
        std::vector<std::string>(argv + 1, argv + argc), namesAFile);
    auto titleFor = [](const std::string& picture) {
        return picture.empty() ? std::string(ProgramName)
                               : std::string(ProgramName) + " - " + picture;
    };
    auto backend =
        pixmar::platform::chooseBackend({ProgramName, titleFor(commandLine.pictureName)});
    // The decoders' module is loaded only if a picture needs it.
    pixmar::codecs::ModuleDecoders decoders;
    int code = pixmar::runProgram(
        backend->platform(), BuildLevelSet, commandLine, &decoders,
        [&](const std::string& picture) { backend->setWindowTitle(titleFor(picture)); });
    // As the GNU tools do: text that did not reach standard output is a failure
    // of the run (a written file stays as it is).
    if (auto failure = backend->finishTextOutput(); failure != pixmar::platform::FileError::None) {
        backend->platform().messages.error(pixmar::texts::standardOutputFailed(failure));
        code = 1;
    }
    return code;
}

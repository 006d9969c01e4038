#include "run/Driver.h"

#include <string>

#include "base/Texts.h"
#include "bmp/BmpReader.h"
#include "bmp/PictureScan.h"
#include "grob/GrobWriter.h"
#include "preview/AdjustmentPhase.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "run/Screens.h"

namespace pixmar {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;

// A run that cannot go on: back to text mode, the reason on the message
// channel, and no output file.
int stopRun(platform::Platform& platform, const std::string& message) {
    platform.files.closeFile();
    platform.video.setTextMode();
    platform.messages.error(message);
    return ExitFailure;
}

std::string outputFailure(const GrobJob& job, const GrobResult& result) {
    if (!result.created) return texts::cannotCreateOutput(job.outputName, result.error);
    return texts::outputWriteFailed(job.outputName, result.error);
}

}  // namespace

int runProgram(platform::Platform& platform, LevelSet levels, std::string_view rawCommandTail) {
    RunContext run;
    run.levelSet = levels;
    run.tail = normaliseCommandTail(rawCommandTail);
    run.pictureName = pictureNameOf(run.tail);
    if (run.pictureName.empty()) {
        showBanner(platform.video);
        return ExitOk;
    }
    run.options = readOptions(run.tail);

    setUpCanvas(run, platform.video);
    if (auto refusal = readPicture(run, platform)) return stopRun(platform, *refusal);

    // The output must never replace the picture: a name cut at 80 characters,
    // or a link, can lead both names to one file.
    const GrobJob job = makeGrobJob(run);
    if (platform.files.sameFile(run.picture.fileName, job.outputName))
        return stopRun(platform, texts::outputIsThePicture(job.outputName));

    PhaseEnd end = scanPicture(run, platform);
    // After the scan the block rows run to 199, the last page row; the adjustment
    // phase's own repeat stops at lastSampleRow (199 - rowStep), the last row the
    // output samples, so the two passes can differ in their last block row.
    if (end == PhaseEnd::Done && run.options.blockPass) end = blockPass(run.scheme, 199, platform);
    if (end == PhaseEnd::Done) end = runAdjustmentPhase(run, platform);
    if (end == PhaseEnd::InputEnded) return stopRun(platform, std::string(texts::InputEnded));

    GrobResult output;
    if (end == PhaseEnd::Done) output = writeGrobFile(job, levels, platform);

    showClosingScreen(platform.video);
    // A file left open by Escape (the picture during the scan, or the output
    // with the digits written so far) is closed here, at the end of the run.
    platform::FileError closing = platform.files.closeFile();
    if (output.error == platform::FileError::None && output.created &&
        closing != platform::FileError::None)
        output.error = closing;
    if (output.error != platform::FileError::None) {
        platform.messages.error(outputFailure(job, output));
        return ExitFailure;
    }
    return ExitOk;
}

}  // namespace pixmar

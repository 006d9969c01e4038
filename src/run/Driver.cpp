#include "run/Driver.h"

#include <string>

#include "bmp/BmpReader.h"
#include "bmp/PictureScan.h"
#include "grob/GrobWriter.h"
#include "preview/AdjustmentPhase.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"
#include "run/Screens.h"
#include "run/Texts.h"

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
    if (!result.created)
        return "Impossible de cr\u00E9er le fichier " + quotedName(job.outputName) + " : " +
               fileErrorReason(result.error) + ".";
    return "L'\u00E9criture du fichier " + quotedName(job.outputName) + " a \u00E9chou\u00E9 : " +
           fileErrorReason(result.error) + " ; le fichier est incomplet.";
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
        return stopRun(platform, "Le fichier de sortie " + quotedName(job.outputName) +
                                     " serait l'image elle-m\u00EAme : rien n'est \u00E9crit, l'image est conserv\u00E9e.");

    PhaseEnd end = scanPicture(run, platform);
    if (end == PhaseEnd::Done && run.options.blocks) end = blockPass(run.scheme, 199, platform);
    if (end == PhaseEnd::Done) end = runAdjustmentPhase(run, platform);
    if (end == PhaseEnd::InputEnded)
        return stopRun(platform,
                       "L'entr\u00E9e standard s'est termin\u00E9e alors qu'une r\u00E9ponse \u00E9tait attendue : "
                       "la conversion s'arr\u00EAte et aucun fichier n'est \u00E9crit.");

    GrobResult output;
    if (end == PhaseEnd::Done) output = writeGrobFile(job, levels, platform);

    showClosingScreen(platform.video);
    // A file left open by Escape (the picture during the scan, or the output
    // with the digits written so far) is closed here, at the end of the run.
    platform::FileError closing = platform.files.closeFile();
    if (output.error == platform::FileError::None && output.created && closing != platform::FileError::None)
        output.error = closing;
    if (output.error != platform::FileError::None) {
        platform.messages.error(outputFailure(job, output));
        return ExitFailure;
    }
    return ExitOk;
}

}  // namespace pixmar

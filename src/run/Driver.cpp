#include "run/Driver.h"

#include <optional>
#include <string>

#include "base/TextFormat.h"
#include "base/Texts.h"
#include "bmp/BmpReader.h"
#include "bmp/PictureScan.h"
#include "grob/GrobPreview.h"
#include "grob/GrobWriter.h"
#include "preview/AdjustmentPhase.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"
#include "preview/Diffusion.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "run/PictureInput.h"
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

// Names each word after the picture name that holds no option, as it was
// typed; the run then goes on as it would without the word.
void tellWordsWithoutOption(const CommandLine& commandLine, platform::Messages& messages) {
    // The tail is the typed one cut, lower-cased and stripped of leading
    // blanks: a word's place in it is its place in the typed text after them.
    const std::string_view raw = std::string_view(commandLine.typedTail).substr(0, MaxText);
    const std::size_t lead = raw.find_first_not_of(' ');
    if (lead == std::string_view::npos) return;
    for (const TailWord& word : wordsWithoutOption(commandLine.tail)) {
        const std::string_view typed = raw.substr(lead + word.position, word.length);
        messages.error(typed.starts_with('/') ? texts::unknownOption(typed)
                                              : texts::notAnOption(typed));
    }
}

std::string outputFailure(const GrobJob& job, const GrobResult& result, bool inPlace) {
    if (!result.created) return texts::cannotCreateOutput(job.outputName, result.error);
    return texts::outputWriteFailed(job.outputName, result.error, inPlace);
}

}  // namespace

int runProgram(platform::Platform& platform, LevelSet levels, std::string_view commandText,
               imports::LibraryDecoders* decoders) {
    return runProgram(platform, levels, commandLineFromText(commandText), decoders);
}

namespace {

// How the conversion of one picture ended.
struct PictureEnd {
    int exitCode = ExitOk;
    bool written = false;  // false with exit code 0: ended by Escape
};

PictureEnd convertPicture(platform::Platform& given, LevelSet levels, const std::string& typedName,
                          const CommandTail& tail, imports::LibraryDecoders* decoders) {
    // The run's files: the real ones, and an imported picture in memory.
    MemoryPicture memory(given.files);
    platform::Platform platform{given.video, given.keyboard, given.speaker, memory, given.messages};

    RunContext run;
    run.levelSet = levels;
    run.tail = tail;
    run.typedPictureName = typedName;
    run.pictureName = asciiLower(typedName);
    run.options = readOptions(run.tail);

    run.scheme = setUpCanvas(run.levelSet, run.options, platform.video);
    if (auto refusal = readPictureInput(run, platform, memory, decoders))
        return {stopRun(platform, *refusal)};

    // The output must never replace the picture: a name cut at 80 characters,
    // or a link, can lead both names to one file.
    const GrobJob job = makeGrobJob(run);
    if (platform.files.sameFile(run.picture.fileName, job.outputName))
        return {stopRun(platform, texts::outputIsThePicture(job.outputName))};
    const std::string pngName = previewFileName(job.outputName);
    if (run.options.picturePreview && platform.files.sameFile(run.picture.fileName, pngName))
        return {stopRun(platform, texts::outputIsThePicture(pngName))};
    // Where an output cannot be written, the user learns it now rather than
    // after answering every question.
    if (platform::FileError error = platform.files.checkOutput(job.outputName);
        error != platform::FileError::None)
        return {stopRun(platform, texts::cannotCreateOutput(job.outputName, error))};
    if (platform::FileError error = run.options.picturePreview ? platform.files.checkOutput(pngName)
                                                               : platform::FileError::None;
        error != platform::FileError::None)
        return {stopRun(platform, texts::cannotCreateOutput(pngName, error))};

    const ScanEnd scan = scanPicture(run, platform);
    PhaseEnd end = scan.end;
    // After the scan the block rows run to 199, the last page row; the adjustment
    // phase's own repeat stops at lastSampleRow (199 - rowStep), the last row the
    // output samples, so the two passes can differ in their last block row.
    // Under "/e" the levels are made after the scan, and the block pass runs
    // once as under "/p", so that each block shows its sample, the raster's.
    if (end == PhaseEnd::Done && run.options.diffusion)
        diffuseOntoLevels(run, scan.written, platform.video);
    if (end == PhaseEnd::Done && (run.options.blockPass || run.options.diffusion))
        end = blockPass(run.scheme, platform::LastCanvasRow, platform);
    if (end == PhaseEnd::Done) end = runAdjustmentPhase(run, platform).end;
    if (end == PhaseEnd::InputEnded) return {stopRun(platform, std::string(texts::InputEnded))};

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
        platform.messages.error(outputFailure(job, output, platform.files.outputInPlace()));
        return {ExitFailure};
    }
    if (end != PhaseEnd::Done || output.end != PhaseEnd::Done) return {ExitOk};
    if (run.options.picturePreview) {
        if (std::optional<std::string> failure = writeGrobPreview(job, platform.files)) {
            platform.messages.error(*failure);
            return {ExitFailure};
        }
    }
    platform.messages.summary(texts::outputSummary(
        job.outputName, job.declaredWidth, job.rowsPerPlane, job.planes, grobFileBytes(job),
        run.options.picturePreview ? pngName : std::string()));
    return {ExitOk, true};
}

}  // namespace

int runProgram(platform::Platform& platform, LevelSet levels, const CommandLine& commandLine,
               imports::LibraryDecoders* decoders, const PictureStart& starting) {
    if (commandLine.pictureName.empty()) {
        showBanner(platform.video);
        return ExitOk;
    }
    // Words without option are told once, before the first picture.
    tellWordsWithoutOption(commandLine, platform.messages);
    // Each picture as typed; the first may come lower-cased only.
    std::vector<std::string> pictures{commandLine.typedPictureName.empty()
                                          ? commandLine.pictureName
                                          : commandLine.typedPictureName};
    pictures.insert(pictures.end(), commandLine.morePictures.begin(),
                    commandLine.morePictures.end());
    std::uint32_t written = 0, failed = 0;
    for (const std::string& picture : pictures) {
        if (starting) starting(picture);
        const PictureEnd end =
            convertPicture(platform, levels, picture, commandLine.tail, decoders);
        if (end.exitCode != ExitOk) ++failed;
        if (end.written) ++written;
    }
    if (pictures.size() > 1)
        platform.messages.summary(
            texts::batchSummary(static_cast<std::uint32_t>(pictures.size()), written, failed));
    return failed == 0 ? ExitOk : ExitFailure;
}

}  // namespace pixmar

// The run: command line, then either the banner or a conversion whose phases
// follow one another in a fixed order, ending with the closing screen.
//
// Exit codes: 0 for the banner, a written file, or a run ended by Escape (a
// partly written file stays); 1 when the picture cannot be used, the output
// would overwrite it, the output cannot be written, or standard input ended
// while an answer was awaited. runProgram itself returns only these two.
// A run ended from outside ends with the status a shell gives a death by
// signal, 128 + the signal's number: 130 for Ctrl+C (SIGINT) and also for
// closing the window, 143 for SIGTERM, 129 for SIGHUP. The back ends give
// those: the terminal's handlers raise the signal again once the terminal is
// restored, and the window back end exits with 130 when its window is closed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/RunContext.h"
#include "import/LibraryDecoders.h"
#include "platform/Services.h"
#include "run/CommandLine.h"

namespace pixmar {

// Told the name of each picture before its conversion begins (a window takes
// it for its title).
using PictureStart = std::function<void(const std::string& pictureName)>;

// `decoders` reads the PNG, JPEG, GIF and WebP pictures that are imported
// (run/PictureInput.h); without it they are refused. It is asked only when
// such a picture is imported.
//
// The pictures of the command line are converted one after the other with
// the same options, each with its own screens, questions and output; one that
// fails is told and the next is converted all the same, and Escape ends only
// the conversion of the picture at hand. The words without option are told
// once, before the first. After several pictures a summary counts those
// written and those that failed. The exit code is 1 when any failed.
int runProgram(platform::Platform& platform, LevelSet levels, const CommandLine& commandLine,
               imports::LibraryDecoders* decoders = nullptr, const PictureStart& starting = {});

// The same with the command line written as one text (commandLineFromText).
int runProgram(platform::Platform& platform, LevelSet levels, std::string_view commandText,
               imports::LibraryDecoders* decoders = nullptr);

}  // namespace pixmar

// A back end provides every platform service for one run: the headless one for
// scripts and pipes, a terminal one, a window one. It is chosen once at start-up
// (chooseBackend); the conversion never asks which one it has.
//
// A back end restores whatever it changed (terminal settings, screens, windows)
// when it is destroyed, and also when the process is ended by a signal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Services.h"

namespace pixmar::platform {

class Backend {
public:
    virtual ~Backend() = default;
    virtual Platform& platform() = 0;
    // Writes out the text held for standard output, and gives the first
    // failure of a write to it since the start (None when all reached it).
    virtual FileError finishTextOutput() = 0;
    // The title of the window for the next picture of the run, in place of
    // the request's; back ends without a window have nothing to name.
    virtual void setWindowTitle(std::string_view) {}
};

struct BackendRequest {
    std::string programName;  // "pixmar" or "pixmar-mono", for messages
    std::string windowTitle;  // the program and the picture it converts
};

// The first back end that works here: a window when standard input is a
// terminal and a display works, the terminal when standard input and output
// are terminals, headless otherwise.
std::unique_ptr<Backend> chooseBackend(const BackendRequest& request);

}  // namespace pixmar::platform

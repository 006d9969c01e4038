/*
 * Picks one back end, trying the most interactive first: a desktop window, then the terminal, then
 * the headless one, which needs no terminal at either end.
 */
#include <unistd.h>

#include <cstdio>

#include "backends/common/Backend.h"
#include "backends/headless/HeadlessBackend.h"
#include "backends/terminal/TerminalBackend.h"
#include "backends/window/WindowModule.h"

namespace pixmar::platform {

std::unique_ptr<Backend> chooseBackend(const BackendRequest& request) {
    const bool inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    const bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    // Redirected input rules out a window even on a desktop: the headless back end then reads the
    // piped answers.
    if (inputIsTerminal)
        if (auto window = openDesktopWindow(request)) return window;
    if (inputIsTerminal && outputIsTerminal)
        return std::make_unique<TerminalBackend>(request.programName, STDIN_FILENO, stdout, stderr);
    bool colours = outputIsTerminal;
    return std::make_unique<HeadlessBackend>(request.programName, stdout, stderr, STDIN_FILENO,
                                             colours);
}

}  // namespace pixmar::platform

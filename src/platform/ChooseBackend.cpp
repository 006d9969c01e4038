/*
 * Joins the program's arguments into one string and picks the back end: a desktop window where one
 * opens, otherwise the standard streams.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/Backend.h"
#include "platform/HeadlessBackend.h"
#include "platform/WindowBackend.h"

namespace pixmar::platform {

std::string commandTailFromArguments(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::unique_ptr<Backend> chooseBackend(const BackendRequest& request) {
    // Redirected input skips the window altogether, so that scripted keys are read from standard
    // input.
    if (::isatty(STDIN_FILENO) == 1)
        if (auto window = openDesktopWindow(request)) return window;
    bool colours = ::isatty(STDOUT_FILENO) == 1;
    return std::make_unique<HeadlessBackend>(request.programName, stdout, stderr, STDIN_FILENO, colours);
}

}  // namespace pixmar::platform

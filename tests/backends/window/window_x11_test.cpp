// The window back end in this process, on SDL's X11 driver and a private X
// server: what becomes of an X error that comes in only after the window is
// closed, when SDL shuts down at the end of the run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "backends/window/WindowBackend.h"
#include "support/Desktop.h"

// Last: Xlib's names (None, Bool, Status...) are macros.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace pixmar::platform {
namespace {

enum class LateRequest { SendEvent, MapWindow };

// In a child process, as in the programs: Xlib's own error handler, the back
// end on the display, its window opened and closed again, then one request
// about the closed window on SDL's connection, left unflushed. Its error is
// read when SDL closes the connection in the back end's destructor. SDL's own
// late message (XErrorHandler.h) goes out on another connection, whose order
// against the window's destruction only the server decides; here the request
// comes after the destruction on the same connection, so that it fails every
// time, at the same place.
[[noreturn]] void closeTheWindowThenSend(const std::string& display, LateRequest request) {
    XSetErrorHandler(nullptr);
    ::setenv("DISPLAY", display.c_str(), 1);
    auto backend = WindowBackend::open({"pixmar", "pixmar - photo"}, "x11");
    if (backend == nullptr) std::_Exit(3);
    backend->platform().video.setGraphicsMode();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(SDL_GetWindowFromID(backend->windowId()), &info) != SDL_TRUE)
        std::_Exit(4);
    Display* connection = info.info.x11.display;
    const Window closed = info.info.x11.window;
    backend->platform().video.setTextMode();
    if (request == LateRequest::SendEvent) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = closed;
        event.xclient.format = 8;
        XSendEvent(connection, closed, False, NoEventMask, &event);
    } else {
        XMapWindow(connection, closed);
    }
    backend.reset();
    // Without the checks at exit: the X client libraries keep allocations of
    // their own to the end (see the desktop tests).
    std::_Exit(0);
}

bool failed(int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.started()) << "Xvfb did not start"; }
    testing::XServer server_;
};

// An event for a window that is gone has nobody to reach: the run that ended
// well keeps its exit code, and nothing is written.
TEST_F(X11WindowTest, AnEventForTheClosedWindowRefusedAtTheEndLeavesTheExitCodeAlone) {
    EXPECT_EXIT(closeTheWindowThenSend(server_.name(), LateRequest::SendEvent),
                ::testing::ExitedWithCode(0), "^$");
}

// Any other error is a fault, and still ends the process as Xlib does.
TEST_F(X11WindowTest, OtherErrorsAtTheEndStillEndTheProcessWithXlibsMessage) {
    EXPECT_EXIT(closeTheWindowThenSend(server_.name(), LateRequest::MapWindow), failed,
                "BadWindow.*X_MapWindow");
}

}  // namespace
}  // namespace pixmar::platform

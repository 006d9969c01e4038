#include "backends/window/XErrorHandler.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace pixmar::platform {

namespace {

XErrorHandler previousHandler = nullptr;

int handleXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void tolerateEventsForDestroyedWindows() {
    // Once only: a second time would find this handler in place and pass
    // errors on to itself. Xlib hands back its default handler when no other
    // was set.
    static const bool installed = [] {
        previousHandler = XSetErrorHandler(handleXError);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace pixmar::platform

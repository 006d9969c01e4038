// The entry of the window module: the only symbol that the module exports.
#include "backends/window/WindowModule.h"

#include "backends/window/WindowBackend.h"

extern "C" __attribute__((visibility("default"))) pixmar::platform::Backend*
pixmarOpenDesktopWindow(std::uint64_t stamp, const pixmar::platform::BackendRequest& request) {
    if (stamp != pixmar::platform::windowModuleStamp()) return nullptr;
    return pixmar::platform::openSdlDesktopWindow(request).release();
}

// The entry of the window module: the only symbol that the module exports.
#include "backends/window/WindowModule.h"

#include "backends/window/WindowBackend.h"

namespace {
pixmar::platform::Backend* openWindow(const pixmar::platform::BackendRequest& request,
                                      const pixmar::platform::EndingSignalsOwner& signals) {
    pixmar::platform::borrowEndingSignals(signals);
    return pixmar::platform::openSdlDesktopWindow(request).release();
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* pixmar_module(std::uint64_t stamp) {
    static pixmar::platform::WindowModuleServices services{openWindow};
    return stamp == pixmar::platform::windowModuleStamp() ? &services : nullptr;
}

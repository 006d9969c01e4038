/*
 * Joins the shared parts with the devices a back end brings, and passes a change of mode to the
 * text stream before the listener, so that held text is out before the screen changes.
 */
#include "backends/common/BackendParts.h"

namespace pixmar::platform {

BackendParts::BackendParts(std::string name, std::FILE* textOut, bool colours,
                           const BackendDevices& devices)
    : programName(std::move(name)),
      text(textOut, colours),
      video(*this),
      keyboard(devices.keys, devices.pollsPerService),
      platform{video, keyboard, devices.speaker, files, devices.messages},
      modes_(devices.modes) {}

void BackendParts::modeChanged(ScreenMode mode) {
    text.modeChanged(mode);
    if (modes_ == nullptr) return;
    if (mode == ScreenMode::Graphics)
        modes_->enterGraphics();
    else
        modes_->leaveGraphics();
}

}  // namespace pixmar::platform

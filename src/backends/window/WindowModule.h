// The window back end is a module of its own, `pixmar-window.so`, loaded at run
// time only when a window is actually tried: SDL2 and everything it brings (X11,
// Wayland, sound servers, D-Bus...) are then mapped, and a headless or terminal
// run maps none of them. A machine without SDL2 runs the programs all the same.
//
// The module is looked for only where the program itself lies, as
// /proc/self/exe names it: beside the program (the build tree), then in the
// library directory of the installation, <program's directory>/../LIBDIR/pixmar.
// Never in the current directory or along a search path, so that nobody can
// slip another module in.
//
// The module carries its own copy of the services (video memory, keyboard,
// files) that the back end holds; the program uses them through the Backend
// interface and the Platform bundle, whose layouts both sides must agree on.
// The one thing it does not carry is the owner of the ending signals: the
// program hands it its own when it opens the window, and the module's outputs
// arm their removal there (backends/common/EndingSignals.h). It is loaded by
// the modules' loader (backends/common/ModuleLoader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/Backend.h"
#include "backends/common/EndingSignals.h"
#include "backends/common/ModuleLoader.h"

namespace pixmar::platform {

inline constexpr std::string_view WindowModuleFileName = "pixmar-window.so";

// Raised whenever what crosses between the program and the module changes.
inline constexpr std::uint32_t WindowModuleInterface = 7;
inline constexpr std::uint32_t WindowModuleKind = 1;

// What the program and the module must agree on: the interface number and the
// sizes of the records that cross between them.
constexpr std::uint64_t windowModuleStamp() {
    return moduleStamp(
        WindowModuleKind, WindowModuleInterface,
        {sizeof(BackendRequest), sizeof(std::string), sizeof(Platform), sizeof(Video),
         sizeof(Keyboard), sizeof(KeyQueue), sizeof(EndingSignalsOwner)});
}

// What the module's entry serves, given the stamp: the window back end, or
// null when no display works here (SDL then shut down again). The module
// borrows `signals`, the program's owner, before it opens anything.
struct WindowModuleServices {
    Backend* (*openWindow)(const BackendRequest& request, const EndingSignalsOwner& signals);
};

// The files tried for the module, in order, for a program at `executablePath`
// (an absolute path): beside it, then in `installedModuleDir`, the module's
// directory of the installation relative to the program's own ("../lib/pixmar";
// ignored when empty or absolute). Empty when the path has no directory part.
std::vector<std::string> windowModuleCandidates(std::string_view executablePath,
                                                std::string_view installedModuleDir);

// True when WAYLAND_DISPLAY or DISPLAY names a display: only then is a window tried.
bool displayNamed();

// The window of a module that loadModule loaded (`module.served` its
// WindowModuleServices), with this program's owner of the ending signals
// handed over; empty when the module serves nothing or opens no window.
std::unique_ptr<Backend> openModuleWindow(const LoadedModule& module,
                                          const BackendRequest& request);

// The window back end on this desktop: loads the module and asks it for a
// window on the display that WAYLAND_DISPLAY or DISPLAY names. Empty, without
// loading anything, when neither variable is set; empty too when the module or
// SDL2 is missing, the module is not the one built with the program, or no
// window can be opened.
std::unique_ptr<Backend> openDesktopWindow(const BackendRequest& request);

}  // namespace pixmar::platform

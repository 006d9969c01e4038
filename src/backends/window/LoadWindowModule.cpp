/*
 * Opens the desktop window through a separately loaded module: a display must be named in the
 * environment, the program's own path gives the places to search, and the loaded module's services
 * make the window. A null result at any step means that there is no window.
 */
#include <cstdlib>

#include "backends/common/BuiltModules.h"
#include "backends/common/ModuleLoader.h"
#include "backends/window/WindowModule.h"

#ifndef PIXMAR_MODULE_DIR_FROM_BINDIR
#error "PIXMAR_MODULE_DIR_FROM_BINDIR must lead from the installed programs to the module"
#endif

namespace pixmar::platform {

namespace {

// A variable that is set but empty counts as unset.
bool variableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::vector<std::string> windowModuleCandidates(std::string_view executablePath,
                                                std::string_view installedModuleDir) {
    return moduleCandidates(executablePath, installedModuleDir, WindowModuleFileName);
}

std::unique_ptr<Backend> openModuleWindow(const LoadedModule& module,
                                          const BackendRequest& request) {
    // A null table of services ends here, so openDesktopWindow can pass on what loadModule returns
    // without looking at it.
    if (module.served == nullptr) return nullptr;
    return std::unique_ptr<Backend>(static_cast<const WindowModuleServices*>(module.served)
                                        ->openWindow(request, endingSignalsOwner()));
}

bool displayNamed() { return variableSet("WAYLAND_DISPLAY") || variableSet("DISPLAY"); }

std::unique_ptr<Backend> openDesktopWindow(const BackendRequest& request) {
    if (!displayNamed()) return nullptr;
    const std::string self = executablePath();
    // The candidates are built from this path, and a relative one would depend on the current
    // directory.
    if (self.empty() || self.front() != '/') return nullptr;
    const LoadedModule module =
        loadModule(windowModuleCandidates(self, PIXMAR_MODULE_DIR_FROM_BINDIR),
                   builtModuleIdentity(WindowModuleFileName), windowModuleStamp());
    return openModuleWindow(module, request);
}

}  // namespace pixmar::platform

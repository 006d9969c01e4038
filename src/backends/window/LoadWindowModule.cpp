#include <dlfcn.h>

#include <cstdlib>

#include "backends/common/ModuleFiles.h"
#include "backends/window/WindowModule.h"

#ifndef PIXMAR_MODULE_DIR_FROM_BINDIR
#error "PIXMAR_MODULE_DIR_FROM_BINDIR must lead from the installed programs to the module"
#endif

namespace pixmar::platform {

namespace {

bool variableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::vector<std::string> windowModuleCandidates(std::string_view executablePath,
                                                std::string_view installedModuleDir) {
    return moduleCandidates(executablePath, installedModuleDir, WindowModuleFileName);
}

bool displayNamed() { return variableSet("WAYLAND_DISPLAY") || variableSet("DISPLAY"); }

std::unique_ptr<Backend> openDesktopWindow(const BackendRequest& request) {
    if (!displayNamed()) return nullptr;
    const std::string self = executablePath();
    if (self.empty() || self.front() != '/') return nullptr;
    for (const std::string& candidate :
         windowModuleCandidates(self, PIXMAR_MODULE_DIR_FROM_BINDIR)) {
        // An absolute path: the loader takes this file and searches nowhere.
        // The module stays loaded for the rest of the process, whatever it
        // answers: SDL and the libraries it brought may have left handlers behind.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(module, WindowModuleEntryName));
        if (entry == nullptr) continue;
        return std::unique_ptr<Backend>(entry(windowModuleStamp(), request));
    }
    return nullptr;
}

}  // namespace pixmar::platform

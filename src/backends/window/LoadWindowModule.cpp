#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "backends/window/WindowModule.h"

#ifndef PIXMAR_MODULE_DIR_FROM_BINDIR
#error "PIXMAR_MODULE_DIR_FROM_BINDIR must lead from the installed programs to the module"
#endif

namespace pixmar::platform {

namespace {

std::string executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

bool variableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::vector<std::string> windowModuleCandidates(std::string_view executablePath,
                                                std::string_view installedModuleDir) {
    const std::size_t slash = executablePath.rfind('/');
    if (slash == std::string_view::npos) return {};
    const std::string directory(executablePath.substr(0, slash + 1));
    const std::string file(WindowModuleFileName);
    std::vector<std::string> candidates{directory + file};
    if (!installedModuleDir.empty() && installedModuleDir.front() != '/') {
        std::string installed = directory + std::string(installedModuleDir);
        if (installed.back() != '/') installed += '/';
        candidates.push_back(installed + file);
    }
    return candidates;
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

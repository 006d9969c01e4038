/*
 * Finds the program's own path and builds from it, without touching the disk, the module paths to
 * try.
 */
#include "backends/common/ModuleFiles.h"

#include <unistd.h>

namespace pixmar::platform {

std::string executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a result that fills the buffer counts as
    // unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::vector<std::string> moduleCandidates(std::string_view program,
                                          std::string_view installedModuleDir,
                                          std::string_view fileName) {
    const std::size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) return {};
    const std::string directory(program.substr(0, slash + 1));
    const std::string file(fileName);
    std::vector<std::string> candidates{directory + file};
    if (!installedModuleDir.empty() && installedModuleDir.front() != '/') {
        // For /usr/bin/pixmar and ../lib/pixmar this gives /usr/bin/../lib/pixmar, left
        // unnormalised.
        std::string installed = directory + std::string(installedModuleDir);
        if (installed.back() != '/') installed += '/';
        candidates.push_back(installed + file);
    }
    return candidates;
}

}  // namespace pixmar::platform

/*
 * Finds the codec module from the program's own path, loads it and forwards each request to the
 * decoder object it hands out. The result of that one search, found or not, stays in the
 * ModuleDecoders object for later calls.
 */
#include "backends/codecs/CodecModule.h"

#include <dlfcn.h>

#include "backends/common/ModuleFiles.h"

namespace pixmar::codecs {

#ifndef PIXMAR_MODULE_DIR_FROM_BINDIR
#error "PIXMAR_MODULE_DIR_FROM_BINDIR must lead from the installed programs to the module"
#endif

namespace {
constexpr const char* ModuleName = "pixmar-codecs.so";
}  // namespace

std::vector<std::string> codecModulePaths() {
    const std::string self = platform::executablePath();
    if (self.empty() || self.front() != '/') return {};
    return platform::moduleCandidates(self, PIXMAR_MODULE_DIR_FROM_BINDIR, ModuleName);
}

imports::LibraryDecodeResult ModuleDecoders::decode(const imports::LibraryDecodeRequest& request) {
    if (!tried_) {
        // Set before the search, so that a failed one is not repeated for the next picture.
        tried_ = true;
        if (!pathsGiven_) paths_ = codecModulePaths();
        for (const std::string& path : paths_) {
            // Only absolute paths: dlopen searches for a name without a slash.
            if (path.empty() || path.front() != '/') continue;
            // RTLD_NOW makes a module with unresolved functions fail here, where the next path can
            // still be tried, not during a decode.
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) continue;
            auto entry = reinterpret_cast<imports::LibraryDecodersEntryFunction>(
                ::dlsym(module, imports::LibraryDecodersEntry));
            // A null answer refuses this version. An accepted module is not closed, since
            // decoders_ came from it.
            if (entry != nullptr) decoders_ = entry(imports::LibraryDecodersVersion);
            if (decoders_ != nullptr) break;
            ::dlclose(module);  // another build's module
        }
    }
    if (decoders_ == nullptr) {
        imports::LibraryDecodeResult result;
        result.failure = {imports::DecodeProblem::NoDecoder};
        return result;
    }
    return decoders_->decode(request);
}

}  // namespace pixmar::codecs

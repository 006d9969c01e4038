#include "backends/codecs/CodecModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace pixmar::codecs {

#ifndef PIXMAR_MODULE_DIR_FROM_BINDIR
#error "PIXMAR_MODULE_DIR_FROM_BINDIR must lead from the installed programs to the module"
#endif

namespace {
constexpr const char* ModuleName = "pixmar-codecs.so";
}  // namespace

std::vector<std::string> codecModulePaths() {
    std::vector<std::string> paths;
    std::array<char, 4096> self{};
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n > 0) {
        std::string program(self.data(), static_cast<std::size_t>(n));
        const std::size_t slash = program.rfind('/');
        if (slash != std::string::npos) {
            const std::string directory = program.substr(0, slash + 1);
            paths.push_back(directory + ModuleName);
            paths.push_back(directory + PIXMAR_MODULE_DIR_FROM_BINDIR + "/" + ModuleName);
        }
    }
    return paths;
}

imports::LibraryDecodeResult ModuleDecoders::decode(const imports::LibraryDecodeRequest& request) {
    if (!tried_) {
        tried_ = true;
        for (const std::string& path : paths_) {
            // Only absolute paths: dlopen searches for a name without a slash.
            if (path.empty() || path.front() != '/') continue;
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) continue;
            auto entry = reinterpret_cast<imports::LibraryDecodersEntryFunction>(
                ::dlsym(module, imports::LibraryDecodersEntry));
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

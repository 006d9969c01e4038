// The library decoders as the programs get them: from the module
// pixmar-codecs.so, loaded the first time a picture needs it, so that a run
// of the exact path maps none of libpng, libjpeg, giflib, libwebp and zlib.
//
// The module is looked for only where the program itself lies (beside it in
// the build tree) and in the library directory of the tree it was installed
// in, found from the program's own place; never in the current directory or
// along a search path: nobody can slip another module in.
#pragma once

#include <string>
#include <vector>

#include "import/LibraryDecoders.h"

namespace pixmar::codecs {

// Beside the running program (/proc/self/exe), then the installed module
// (<bindir>/../lib/pixmar/pixmar-codecs.so for the usual layout).
std::vector<std::string> codecModulePaths();

class ModuleDecoders final : public imports::LibraryDecoders {
public:
    // The module looked for where codecModulePaths says, when a picture first
    // needs it: a run that decodes nothing does not even look for the program.
    ModuleDecoders() = default;
    explicit ModuleDecoders(std::vector<std::string> paths)
        : paths_(std::move(paths)), pathsGiven_(true) {}

    // Loads the module at the first call (the first path that loads wins);
    // without a module every picture is refused as NoDecoder. The module
    // stays loaded until the process ends.
    imports::LibraryDecodeResult decode(const imports::LibraryDecodeRequest& request) override;

    bool loaded() const { return decoders_ != nullptr; }

private:
    std::vector<std::string> paths_;
    bool pathsGiven_ = false;
    bool tried_ = false;
    imports::LibraryDecoders* decoders_ = nullptr;
};

}  // namespace pixmar::codecs

// The library decoders as the programs get them: one module per format
// (pixmar-png.so, pixmar-jpeg.so, pixmar-gif.so, pixmar-webp.so), each
// loaded the first time a picture of its format needs it, so that a run of
// the exact path maps none of libpng, libjpeg, giflib, libwebp and zlib, and
// an import maps the libraries of its own format only.
//
// The modules are looked for and checked by the modules' loader
// (backends/common/ModuleLoader.h): beside the program, then in the library
// directory of the tree it was installed in; only the files built with the
// program are taken.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/common/ModuleLoader.h"
#include "import/LibraryDecoders.h"

namespace pixmar::codecs {

// The directories the modules are looked for in, in order: the running
// program's (/proc/self/exe), then the installed modules' directory
// (<bindir>/../lib/pixmar for the usual layout). Each ends with '/'.
std::vector<std::string> codecModuleDirectories();

class ModuleDecoders final : public imports::LibraryDecoders {
public:
    using Identities = std::function<platform::ModuleIdentity(std::string_view fileName)>;

    // The modules looked for where codecModuleDirectories says, when a picture
    // first needs one: a run that decodes nothing does not even look for the
    // program. Only the modules built with the program are taken.
    ModuleDecoders();
    // In `directories` (each ending with '/'), each module taken only when it
    // has the identity that `identities` gives for its file name.
    ModuleDecoders(std::vector<std::string> directories, Identities identities)
        : directories_(std::move(directories)),
          directoriesGiven_(true),
          identities_(std::move(identities)) {}

    // Loads the format's module at its first picture (the first directory
    // whose module is sound wins); without one every picture of the format is
    // refused as NoDecoder. A module stays loaded until the process ends.
    imports::LibraryDecodeResult decode(const imports::LibraryDecodeRequest& request) override;

    bool loaded(imports::PictureFormat format) const {
        return slotOf(format) != nullptr && slotOf(format)->decoders != nullptr;
    }

private:
    struct Slot {
        bool tried = false;
        imports::LibraryDecoders* decoders = nullptr;
    };
    // Png, Jpeg, Gif and WebP each have a slot; null for any other format.
    const Slot* slotOf(imports::PictureFormat format) const;
    Slot* slotOf(imports::PictureFormat format) {
        return const_cast<Slot*>(std::as_const(*this).slotOf(format));
    }

    std::vector<std::string> directories_;
    bool directoriesGiven_ = false;
    Identities identities_;
    std::array<Slot, 4> slots_{};
};

}  // namespace pixmar::codecs

/*
 * Decodes a picture through a loadable module for its format, loaded at the first request for that
 * format. The request's format picks a slot; on the slot's first use, decode builds one candidate
 * path per directory and gives them to the loader with the expected identity and stamp. The slot
 * then keeps the decoder, or null after a failed load, for later requests. Slots and directories
 * change without a lock, so calls on one object must not overlap.
 */
#include "backends/codecs/CodecModule.h"

#include <utility>

#include "backends/codecs/DecoderModules.h"
#include "backends/common/BuiltModules.h"

namespace pixmar::codecs {

#ifndef PIXMAR_MODULE_DIR_FROM_BINDIR
#error "PIXMAR_MODULE_DIR_FROM_BINDIR must lead from the installed programs to the modules"
#endif

std::vector<std::string> codecModuleDirectories() {
    const std::string self = platform::executablePath();
    // Without an absolute path there is no directory to search from; the empty list makes each
    // format end as NoDecoder.
    if (self.empty() || self.front() != '/') return {};
    // The candidates of an empty file name are the directories themselves.
    return platform::moduleCandidates(self, PIXMAR_MODULE_DIR_FROM_BINDIR, "");
}

ModuleDecoders::ModuleDecoders() : identities_(platform::builtModuleIdentity) {}

const ModuleDecoders::Slot* ModuleDecoders::slotOf(imports::PictureFormat format) const {
    using imports::PictureFormat;
    switch (format) {
        case PictureFormat::Png: return &slots_[0];
        case PictureFormat::Jpeg: return &slots_[1];
        case PictureFormat::Gif: return &slots_[2];
        case PictureFormat::WebP: return &slots_[3];
        default: return nullptr;
    }
}

imports::LibraryDecodeResult ModuleDecoders::decode(const imports::LibraryDecodeRequest& request) {
    Slot* slot = slotOf(request.format);
    if (slot != nullptr && !slot->tried) {
        // Set before the load, so that a failed load is remembered too and later pictures don't
        // search the directories again.
        slot->tried = true;
        // A flag rather than a test for an empty list, since an empty list is a valid answer and
        // must not be worked out again.
        if (!directoriesGiven_) {
            directories_ = codecModuleDirectories();
            directoriesGiven_ = true;
        }
        const std::string_view name = imports::decoderModuleName(request.format);
        std::vector<std::string> candidates;
        for (const std::string& directory : directories_)
            candidates.push_back(directory + std::string(name));
        const platform::LoadedModule module =
            platform::loadModule(candidates, identities_(name), decoderModuleStamp(request.format));
        // The module hands out a void* made from a LibraryDecoders*; casting back to exactly that
        // type keeps the pointer valid.
        slot->decoders = static_cast<imports::LibraryDecoders*>(module.served);
    }
    if (slot == nullptr || slot->decoders == nullptr) {
        imports::LibraryDecodeResult result;
        result.failure = {imports::DecodeProblem::NoDecoder};
        return result;
    }
    return slot->decoders->decode(request);
}

}  // namespace pixmar::codecs

// A PNG decoder module of the next interface version: it answers only the
// stamp of that version, so that the programs built now refuse it.
#include "backends/codecs/DecoderModules.h"

extern "C" __attribute__((visibility("default"))) void* pixmar_module(std::uint64_t stamp) {
    static int served = 0;
    const std::uint64_t next = pixmar::codecs::decoderModuleStamp(
        pixmar::imports::PictureFormat::Png, pixmar::imports::LibraryDecodersVersion + 1);
    return stamp == next ? &served : nullptr;
}

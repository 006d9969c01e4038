// The one symbol the module pixmar-codecs.so exports (import/LibraryDecoders.h).
#include "backends/codecs/LibraryCodecs.h"

extern "C" __attribute__((visibility("default"))) pixmar::imports::LibraryDecoders*
pixmar_library_decoders(int version) {
    static pixmar::codecs::LibraryCodecs codecs;
    return version == pixmar::imports::LibraryDecodersVersion ? &codecs : nullptr;
}

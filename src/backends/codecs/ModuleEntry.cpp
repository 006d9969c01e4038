// The one symbol a decoder module exports (backends/common/ModuleLoader.h):
// the decoder of its format, built once per format (pixmar-png.so, ...).
#include "backends/codecs/DecoderModules.h"
#include "backends/codecs/LibraryCodecs.h"

namespace {

using pixmar::imports::LibraryDecodeRequest;
using pixmar::imports::LibraryDecodeResult;
using pixmar::imports::PictureFormat;

#if defined(PIXMAR_DECODER_PNG)
// Format enters both the stamp and the test in decode, so in each branch it must match the decoder
// that decodeOne calls.
constexpr PictureFormat Format = PictureFormat::Png;
LibraryDecodeResult decodeOne(const LibraryDecodeRequest& r) {
    return pixmar::codecs::decodePng(r.file, r.ground);
}
#elif defined(PIXMAR_DECODER_JPEG)
constexpr PictureFormat Format = PictureFormat::Jpeg;
LibraryDecodeResult decodeOne(const LibraryDecodeRequest& r) {
    return pixmar::codecs::decodeJpeg(r.file, r.raster, r.axesSwapped, r.progress);
}
#elif defined(PIXMAR_DECODER_GIF)
constexpr PictureFormat Format = PictureFormat::Gif;
LibraryDecodeResult decodeOne(const LibraryDecodeRequest& r) {
    return pixmar::codecs::decodeGif(r.file, r.ground);
}
#elif defined(PIXMAR_DECODER_WEBP)
constexpr PictureFormat Format = PictureFormat::WebP;
LibraryDecodeResult decodeOne(const LibraryDecodeRequest& r) {
    return pixmar::codecs::decodeWebp(r.file, r.ground);
}
#else
#error "PIXMAR_DECODER_<FORMAT> names the module's format"
#endif

// Puts the one decoder behind the interface the loading program calls; a request for another
// format is refused before it reaches the library.
class FormatDecoder final : public pixmar::imports::LibraryDecoders {
public:
    LibraryDecodeResult decode(const LibraryDecodeRequest& request) override {
        if (request.format == Format) return decodeOne(request);
        LibraryDecodeResult result;
        result.failure = {pixmar::imports::DecodeProblem::UnknownFormat};
        return result;
    }
};

}  // namespace

// C linkage keeps the name unmangled so that it can be looked up as a string, and default
// visibility exports it even where the build hides other symbols.
extern "C" __attribute__((visibility("default"))) void* pixmar_module(std::uint64_t stamp) {
    // Static, so the pointer handed out stays valid after the call; the caller must not delete it.
    static FormatDecoder decoder;
    // The stamp covers the format, the interface version and the sizes of the types passed across,
    // so a mismatch yields null instead of a decoder. The cast to the base comes before the change
    // to void*, because the caller casts back to LibraryDecoders*.
    return stamp == pixmar::codecs::decoderModuleStamp(Format)
               ? static_cast<pixmar::imports::LibraryDecoders*>(&decoder)
               : nullptr;
}

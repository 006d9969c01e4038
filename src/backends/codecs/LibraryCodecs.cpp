/*
 * Sends a request to one of four decoders linked in directly, by the format it names, and turns
 * any other format into an UnknownFormat failure.
 */
#include "backends/codecs/LibraryCodecs.h"

namespace pixmar::codecs {

imports::LibraryDecodeResult LibraryCodecs::decode(const imports::LibraryDecodeRequest& request) {
    using imports::PictureFormat;
    switch (request.format) {
        case PictureFormat::Png: return decodePng(request.file, request.ground);
        case PictureFormat::Jpeg:
            // The JPEG decoder derives its scale from the raster and the axis order, so it needs
            // both.
            return decodeJpeg(request.file, request.raster, request.axesSwapped, request.progress);
        case PictureFormat::Gif: return decodeGif(request.file, request.ground);
        case PictureFormat::WebP: return decodeWebp(request.file, request.ground);
        default: break;
    }
    imports::LibraryDecodeResult result;
    result.failure = {imports::DecodeProblem::UnknownFormat};
    return result;
}

}  // namespace pixmar::codecs

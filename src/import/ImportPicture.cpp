/*
 * Turns a picture file's bytes into the in-memory BMP in two stages, with a DecodedImport handed
 * from one to the other. Decoding picks its path by the recognised format, and a problem on that
 * path is stored in `failure` and returned early. Fitting then brings the grey picture to the
 * scheme's raster. Both stages need the same `sizeScheme` and `inverse`, since the ground chosen
 * while decoding must match the inversion done while fitting.
 */
#include "import/ImportPicture.h"

#include "import/BmpDecoder.h"
#include "import/ImportedBmp.h"
#include "import/NetpbmDecoder.h"
#include "import/Orientation.h"

namespace pixmar::imports {

DecodedImport decodeImport(std::span<const std::uint8_t> file, int sizeScheme,
                           LibraryDecoders* decoders, bool inverse, FileReadProgress* progress) {
    const std::uint8_t ground = inverse ? 0 : 255;
    DecodedImport imported;
    imported.format = recogniseFormat(file);
    const RasterSize raster = rasterSizeOf(sizeScheme);
    GreyPicture& picture = imported.picture;
    std::int64_t& width = imported.width;
    std::int64_t& height = imported.height;
    switch (imported.format) {
        case PictureFormat::Unknown:
            imported.failure = {DecodeProblem::UnknownFormat};
            return imported;
        case PictureFormat::Bmp:
        case PictureFormat::Netpbm: {
            DecodeOutcome decoded = imported.format == PictureFormat::Bmp
                                        ? decodeBmp(file, ground)
                                        : decodeNetpbm(file, ground);
            if (!decoded.ok()) {
                imported.failure = decoded.failure;
                return imported;
            }
            picture = std::move(decoded.picture);
            width = picture.width;
            height = picture.height;
            break;
        }
        default: {
            if (decoders == nullptr) {
                imported.failure = {DecodeProblem::NoDecoder};
                return imported;
            }
            const int orientation =
                imported.format == PictureFormat::Jpeg ? jpegOrientation(file) : 1;
            // The decoder delivers the picture before it is turned, so it is told whether width
            // and height will trade places against `raster`.
            LibraryDecodeResult decoded = decoders->decode(
                {imported.format, file, raster, swapsAxes(orientation), ground, progress});
            if (decoded.failure.failed()) {
                imported.failure = decoded.failure;
                return imported;
            }
            // A decoder may return fewer pixels than the file has, never more: 1000 x 750 from a
            // 4000 x 3000 file passes. Passing also means that both file dimensions are above 0.
            if (!decoded.picture.consistent() || decoded.fileWidth < decoded.picture.width ||
                decoded.fileHeight < decoded.picture.height) {
                imported.failure = {DecodeProblem::Corrupt};
                return imported;
            }
            picture = orientPicture(std::move(decoded.picture), orientation);
            const bool swapped = swapsAxes(orientation);
            // The file's full size, as seen upright: 4000 x 3000 with swapped axes is reported as
            // 3000 x 4000.
            width = swapped ? decoded.fileHeight : decoded.fileWidth;
            height = swapped ? decoded.fileWidth : decoded.fileHeight;
            break;
        }
    }
    return imported;
}

ImportedPicture fitImport(const DecodedImport& decoded, int sizeScheme, bool inverse) {
    ImportedPicture imported;
    // Assigns the ImportFacts part alone, so format, size and failure reach the caller even when
    // the decode failed.
    static_cast<ImportFacts&>(imported) = decoded;
    if (!decoded.ok()) return imported;
    const RasterSize raster = rasterSizeOf(sizeScheme);
    // Worked out from the file's dimensions, because `decoded.picture` may be smaller.
    const RasterSize fitted = fittedSize(static_cast<std::uint64_t>(decoded.width),
                                         static_cast<std::uint64_t>(decoded.height), raster);
    imported.bmp =
        buildImportedBmp(fitPicture(decoded.picture, raster, fitted, inverse), sizeScheme);
    return imported;
}

ImportedPicture importPicture(std::span<const std::uint8_t> file, int sizeScheme,
                              LibraryDecoders* decoders, bool inverse) {
    return fitImport(decodeImport(file, sizeScheme, decoders, inverse), sizeScheme, inverse);
}

}  // namespace pixmar::imports

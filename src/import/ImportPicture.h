// The import in one call: a picture file of any format read (PictureFormat.h),
// turned upright, fitted to the output raster of the size scheme, and made
// into the in-memory BMP that the exact conversion reads (ImportedBmp.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "import/GreyPicture.h"
#include "import/LibraryDecoders.h"

namespace pixmar::imports {

// What an import found of the file, whether or not it went through.
struct ImportFacts {
    PictureFormat format = PictureFormat::Unknown;
    std::int64_t width = 0;  // the picture as the file gives it, upright
    std::int64_t height = 0;
    DecodeFailure failure;

    bool ok() const { return !failure.failed(); }
};

struct ImportedPicture : ImportFacts {
    std::vector<std::uint8_t> bmp;  // the 320 x 200 BMP; empty on failure
};

// BMP and netpbm are decoded here; PNG, JPEG, GIF and WebP by `decoders`, and
// refused as NoDecoder when it is null. With `inverse` ("/i") the fitted greys
// are inverted, transparency laid on black first so that it comes out white.
ImportedPicture importPicture(std::span<const std::uint8_t> file, int sizeScheme,
                              LibraryDecoders* decoders, bool inverse = false);

// The same in two steps, for a caller that lets the file go as soon as it is
// decoded: the file's pages are then no longer held while the picture is
// fitted and made into the BMP.
struct DecodedImport : ImportFacts {
    GreyPicture picture;  // upright
};
// `progress` is told how far a library decoder has read the file.
DecodedImport decodeImport(std::span<const std::uint8_t> file, int sizeScheme,
                           LibraryDecoders* decoders, bool inverse = false,
                           FileReadProgress* progress = nullptr);
ImportedPicture fitImport(const DecodedImport& decoded, int sizeScheme, bool inverse = false);

}  // namespace pixmar::imports

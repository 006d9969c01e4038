// The decoders the import borrows from libraries (PNG, JPEG, GIF, WebP), seen
// through standard types only. The programs load them from a module
// (src/backends/codecs) the first time a picture needs them; the tests may
// give their own.
//
// Each format's decoder is a module of its own (decoderModuleName), built
// with the program that loads it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "import/GreyPicture.h"
#include "import/PictureFit.h"
#include "import/PictureFormat.h"

namespace pixmar::imports {

// Told by a decoder, as it goes, that it is done for now with the bytes of the
// file before an offset: their pages may be given back to the system (a
// decoder that goes over the file again reads them once more).
class FileReadProgress {
public:
    virtual void readUpTo(std::uint64_t offset) = 0;

protected:
    ~FileReadProgress() = default;
};

struct LibraryDecodeRequest {
    PictureFormat format = PictureFormat::Unknown;
    std::span<const std::uint8_t> file;
    RasterSize raster;          // the output raster the picture will be fitted into
    bool axesSwapped = false;   // the picture is turned a quarter turn once decoded
    std::uint8_t ground = 255;  // what transparency is laid on (GreyPicture.h): 0 under "/i"
    FileReadProgress* progress = nullptr;  // may be null
};

struct LibraryDecodeResult {
    // The picture as stored (not yet turned), its first frame only, as grey
    // (GreyPicture.h: Rec. 601 luma of the coded values, alpha laid on the ground).
    // A JPEG may come reduced, though never below the size it takes once
    // fitted into the raster (fittedSize, turned as told).
    GreyPicture picture;
    std::int64_t fileWidth = 0;  // the picture's size as the file gives it
    std::int64_t fileHeight = 0;
    DecodeFailure failure;
};

class LibraryDecoders {
public:
    virtual ~LibraryDecoders() = default;

    // Checks the limits of GreyPicture.h on the header before any large
    // allocation. Reports failures as a DecodeFailure only: no library writes
    // anything to the terminal.
    virtual LibraryDecodeResult decode(const LibraryDecodeRequest& request) = 0;
};

// Raised whenever what crosses between the program and a decoder module changes.
inline constexpr std::uint32_t LibraryDecodersVersion = 4;

// The file of the module that decodes `format` ("pixmar-jpeg.so"); empty for
// the formats decoded in the core.
constexpr std::string_view decoderModuleName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return "pixmar-png.so";
        case PictureFormat::Jpeg: return "pixmar-jpeg.so";
        case PictureFormat::Gif: return "pixmar-gif.so";
        case PictureFormat::WebP: return "pixmar-webp.so";
        default: return {};
    }
}

}  // namespace pixmar::imports

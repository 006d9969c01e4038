// The decoders the import borrows from libraries (PNG, JPEG, GIF, WebP), seen
// through standard types only. The programs load them from a module
// (src/backends/codecs) the first time a picture needs them; the tests may
// give their own.
//
// A module and the program that loads it are built together: the module
// exports one C function, LibraryDecodersEntry, that returns its decoders
// when it is given the LibraryDecodersVersion it was built with, and null
// otherwise.
#pragma once

#include <cstdint>
#include <span>

#include "import/GreyPicture.h"
#include "import/PictureFit.h"
#include "import/PictureFormat.h"

namespace pixmar::imports {

struct LibraryDecodeRequest {
    PictureFormat format = PictureFormat::Unknown;
    std::span<const std::uint8_t> file;
    RasterSize raster;         // the output raster the picture will be fitted into
    bool axesSwapped = false;  // the picture is turned a quarter turn once decoded
};

struct LibraryDecodeResult {
    // The picture as stored (not yet turned), its first frame only, as grey
    // (GreyPicture.h: Rec. 601 luma of the coded values, alpha laid on white).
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

inline constexpr int LibraryDecodersVersion = 1;
inline constexpr const char* LibraryDecodersEntry = "pixmar_library_decoders";
using LibraryDecodersEntryFunction = LibraryDecoders* (*)(int version);

}  // namespace pixmar::imports

// The library-backed decoders of the import: libpng, libjpeg-turbo, giflib
// and libwebp, Debian's packages, behind the core's LibraryDecoders.
//
// Every decoder checks the import's limits on the header before it allocates
// the picture or a large buffer, keeps its library silent (warnings and
// errors become a DecodeFailure, never terminal output), and reads only the
// bytes it is given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "import/LibraryDecoders.h"

namespace pixmar::codecs {

// A file in memory, read in order by a library's read callback. `ranOut`
// records a read that asked for more than the file still held, which tells a
// cut file from a corrupt one afterwards.
struct MemoryReader {
    std::span<const std::uint8_t> file;
    std::size_t position = 0;
    bool ranOut = false;

    // Copies up to `count` bytes to `out`; returns how many the file still had.
    std::size_t take(std::uint8_t* out, std::size_t count) {
        const std::size_t n = std::min(count, file.size() - position);
        if (count > n) ranOut = true;
        if (n > 0) std::memcpy(out, file.data() + position, n);
        position += n;
        return n;
    }
};

// Transparency is laid on `ground` (GreyPicture.h).
imports::LibraryDecodeResult decodePng(std::span<const std::uint8_t> file,
                                       std::uint8_t ground = 255);
// The JPEG reduced in the DCT (1/8 to 8/8) as far as the fit allows.
// `progress`, when given, is told how far the file has been read.
imports::LibraryDecodeResult decodeJpeg(std::span<const std::uint8_t> file,
                                        imports::RasterSize raster, bool axesSwapped,
                                        imports::FileReadProgress* progress = nullptr);
imports::LibraryDecodeResult decodeGif(std::span<const std::uint8_t> file,
                                       std::uint8_t ground = 255);
imports::LibraryDecodeResult decodeWebp(std::span<const std::uint8_t> file,
                                        std::uint8_t ground = 255);

// The grey (lumaOf) of `width` RGB pixels. `out` may lie at or before `in`
// in the same bytes: the row is then made grey in place.
void greyOfRgb(const std::uint8_t* in, std::uint8_t* out, std::size_t width);

class LibraryCodecs final : public imports::LibraryDecoders {
public:
    imports::LibraryDecodeResult decode(const imports::LibraryDecodeRequest& request) override;
};

}  // namespace pixmar::codecs

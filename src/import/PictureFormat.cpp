/*
 * Tells a picture's format by comparing its first bytes with known signatures, and gives each
 * format a short name.
 */
#include "import/PictureFormat.h"

#include <algorithm>

namespace pixmar::imports {

namespace {

bool holdsAt(std::span<const std::uint8_t> file, std::string_view magic, std::size_t at = 0) {
    // The size is tested first, so a file shorter than the signature is no match and is not read
    // past its end.
    return file.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool isNetpbmSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

PictureFormat recogniseFormat(std::span<const std::uint8_t> file) {
    if (holdsAt(file, "\x89PNG\r\n\x1A\n")) return PictureFormat::Png;
    if (holdsAt(file, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
    if (holdsAt(file, "GIF87a") || holdsAt(file, "GIF89a")) return PictureFormat::Gif;
    // RIFF also holds other kinds of data, so the name at byte 8 must match as well.
    if (holdsAt(file, "RIFF") && holdsAt(file, "WEBP", 8)) return PictureFormat::WebP;
    if (holdsAt(file, "BM")) return PictureFormat::Bmp;
    // The same test opens decodeNetpbm, so a file recognised here passes that first check.
    if (file.size() >= 3 && file[0] == 'P' && file[1] >= '1' && file[1] <= '7' &&
        isNetpbmSpace(file[2]))
        return PictureFormat::Netpbm;
    return PictureFormat::Unknown;
}

std::string_view formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Jpeg: return "JPEG";
        case PictureFormat::Gif: return "GIF";
        case PictureFormat::WebP: return "WebP";
        case PictureFormat::Netpbm: return "PNM";
        case PictureFormat::Unknown: break;
    }
    return {};
}

}  // namespace pixmar::imports

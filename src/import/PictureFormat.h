// Which kind of picture a file holds, told from its first bytes, never from
// its name.
//
//   BMP     "BM"
//   PNG     89 50 4E 47 0D 0A 1A 0A
//   JPEG    FF D8 FF
//   GIF     "GIF87a" or "GIF89a"
//   WebP    "RIFF", 4 bytes of size, "WEBP"
//   netpbm  "P1" to "P7" followed by white space
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pixmar::imports {

enum class PictureFormat { Unknown, Bmp, Png, Jpeg, Gif, WebP, Netpbm };

PictureFormat recogniseFormat(std::span<const std::uint8_t> file);

// "BMP", "PNG", "JPEG", "GIF", "WebP", "PNM"; empty for Unknown.
std::string_view formatName(PictureFormat format);

}  // namespace pixmar::imports

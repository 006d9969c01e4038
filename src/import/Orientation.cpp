/*
 * Finds how a JPEG is to be turned and turns a decoded picture to match. jpegOrientation walks the
 * segments from the start of the file and hands the first Exif payload to tiffOrientation, which
 * looks up the tag in the first directory. Whatever is malformed or absent on the way gives 1, so
 * a damaged header never stops an import here. orientPicture then takes that number and rearranges
 * the pixels.
 */
#include "import/Orientation.h"

#include <string_view>

namespace pixmar::imports {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

// The orientation in a TIFF structure (the APP1 payload after "Exif\0\0").
int tiffOrientation(std::span<const std::uint8_t> tiff) {
    // The header's eight bytes must be there before u16 and u32 are used, as neither checks its
    // offset.
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        const std::uint32_t first = tiff[at], second = tiff[at + 1];
        return little ? first | (second << 8) : (first << 8) | second;
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::size_t directory = u32(4);
    // Compared before subtracting, so an offset past the end cannot wrap around and pass.
    if (directory > tiff.size() || tiff.size() - directory < 2) return 1;
    const std::size_t entries = u16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = directory + 2 + 12 * i;
        // The entry count comes from the file, so each entry is checked to fit. With the directory
        // at 8, entries start at 10, 22, 34 and so on.
        if (at + 12 > tiff.size()) return 1;
        if (u16(at) != OrientationTag) continue;
        if (u16(at + 2) != ShortType || u32(at + 4) != 1) return 1;
        // Read as 16 bits because a big-endian 6 is stored as 00 06 00 00, which u32 would turn
        // into 393216.
        const std::uint32_t value = u16(at + 8);  // a lone SHORT stands first in the value field
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace

int jpegOrientation(std::span<const std::uint8_t> f) {
    if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return 1;
    std::size_t pos = 2;
    for (;;) {
        // A marker: one or more 0xFF, then its code.
        if (pos >= f.size() || f[pos] != 0xFF) return 1;
        while (pos < f.size() && f[pos] == 0xFF) ++pos;
        if (pos >= f.size()) return 1;
        const std::uint8_t code = f[pos++];
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length
        if (code == 0xD9 || code == 0xDA) return 1;                    // the end, or the first scan
        if (pos + 2 > f.size()) return 1;
        // The length counts its own two bytes but not the marker. A length of 34 leaves a payload
        // of 32 and, after the Exif prefix, 26 bytes of TIFF. Below 2, the subtraction for the
        // payload would wrap.
        const std::size_t length = std::size_t{f[pos]} << 8 | f[pos + 1];
        if (length < 2 || pos + length > f.size()) return 1;
        const std::span<const std::uint8_t> payload = f.subspan(pos + 2, length - 2);
        // The explicit 6 keeps the two zero bytes, where a plain string would end after "Exif".
        constexpr std::string_view Exif{"Exif\0\0", 6};
        if (code == 0xE1 && payload.size() >= Exif.size() &&
            std::string_view(reinterpret_cast<const char*>(payload.data()), Exif.size()) == Exif)
            return tiffOrientation(payload.subspan(Exif.size()));
        // Other segments, including APP1 ones without the prefix, are passed over to the next
        // marker.
        pos += length;
    }
}

GreyPicture orientPicture(GreyPicture picture, int orientation) {
    // Orientation 1, values out of range and inconsistent pictures come back unchanged; the loops
    // below rely on grey matching width and height.
    if (orientation < 2 || orientation > 8 || !picture.consistent()) return picture;
    const std::size_t w = static_cast<std::size_t>(picture.width);
    const std::size_t h = static_cast<std::size_t>(picture.height);
    GreyPicture out;
    const bool swapped = swapsAxes(orientation);
    out.width = swapped ? picture.height : picture.width;
    out.height = swapped ? picture.width : picture.height;
    out.grey.resize(picture.grey.size());
    const std::size_t ow = static_cast<std::size_t>(out.width);
    const std::size_t oh = static_cast<std::size_t>(out.height);
    // For every upright pixel (x, y), the stored pixel it shows.
    for (std::size_t y = 0; y < oh; ++y)
        for (std::size_t x = 0; x < ow; ++x) {
            std::size_t sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y, sy = x; break;
                // A stored 3 x 2 picture becomes 2 x 3: upright (0, 0) shows stored (0, 1), and
                // stored (0, 0) lands at upright (1, 0), the top right.
                case 6: sx = y, sy = h - 1 - x; break;
                case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                case 8: sx = w - 1 - y, sy = x; break;
                default: break;
            }
            out.grey[y * ow + x] = picture.grey[sy * w + sx];
        }
    return out;
}

}  // namespace pixmar::imports

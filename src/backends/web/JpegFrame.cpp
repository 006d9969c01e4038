/*
 * Walks a JPEG's marker segments in order from the start-of-image bytes, stepping over each by its
 * stored length, until a frame header gives the size, and gives nothing when a byte sequence
 * doesn't fit that chain.
 */
#include "backends/web/BrowserDecoders.h"

namespace pixmar::platform {

std::optional<imports::RasterSize> jpegFrameSize(std::span<const std::uint8_t> file) {
    auto at = [&file](std::size_t i) -> std::uint32_t { return i < file.size() ? file[i] : 0u; };
    if (at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 3 < file.size()) {
        if (at(i) != 0xFF) return std::nullopt;
        const std::uint32_t marker = at(i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;  // markers without a length
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // a scan, or the end
        const std::size_t length = at(i + 2) << 8 | at(i + 3);
        // SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC).
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The width ends at i + 8, so i + 9 bytes must be there; 8 is the length field, the
            // precision byte, both sides and the component count.
            if (length < 8 || i + 9 > file.size()) return std::nullopt;
            const auto height = static_cast<std::int32_t>(at(i + 5) << 8 | at(i + 6));
            const auto width = static_cast<std::int32_t>(at(i + 7) << 8 | at(i + 8));
            if (width == 0 || height == 0) return std::nullopt;
            return imports::RasterSize{width, height};
        }
        if (length < 2) return std::nullopt;
        // The length counts its own two bytes but not the marker's: a segment at 2 of length 16
        // puts the next marker at 20.
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace pixmar::platform

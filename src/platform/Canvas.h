// The graphics page: 65,536 bytes of palette indexes plus a 256-entry palette.
//
// The visible picture is 320 x 200; pixel (x, y) is byte 320 * y + x of the page,
// taken modulo 65,536 and never clipped: x = 320 is column 0 of the next row, and
// bytes 64,000 to 65,535 keep what is written to them without being shown.
// Back ends present this memory the way a video card scans out its frame buffer:
// they read it when they draw a frame, and nobody tells them about single writes.
#pragma once

#include <array>
#include <cstdint>

namespace pixmar::platform {

inline constexpr int CanvasWidth = 320;
inline constexpr int CanvasHeight = 200;
inline constexpr int LastCanvasRow = CanvasHeight - 1;  // 199
inline constexpr std::uint32_t PageSize = 65536;
inline constexpr std::uint32_t VisibleBytes = 64000;

// A palette entry as the DAC holds it: three 6-bit components.
struct Rgb6 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// The colour the adjustment phase gives the value it asks about. Back ends
// that scale the page down keep a pixel of this colour visible in its cell.
inline constexpr Rgb6 HighlightColour{63, 0, 0};

// 6-bit DAC value to 8 bits, the full range kept: 63 becomes 255.
constexpr std::uint8_t scale6To8(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

struct Canvas {
    std::array<std::uint8_t, PageSize> page{};
    std::array<Rgb6, 256> palette{};

    // Page offsets wrap at 65,536; the wrap is how the page is addressed.
    static constexpr std::uint16_t wrapOffset(std::int64_t offset) {
        return static_cast<std::uint16_t>(static_cast<std::uint64_t>(offset) & 0xFFFFu);
    }
    static constexpr std::uint16_t pixelOffset(std::int32_t x, std::int32_t y) {
        return wrapOffset(static_cast<std::int64_t>(y) * CanvasWidth + x);
    }

    void poke(std::int64_t offset, std::uint8_t value) { page[wrapOffset(offset)] = value; }
    std::uint8_t peek(std::int64_t offset) const { return page[wrapOffset(offset)]; }
    void putPixel(std::int32_t x, std::int32_t y, std::uint8_t value) {
        page[pixelOffset(x, y)] = value;
    }
    std::uint8_t getPixel(std::int32_t x, std::int32_t y) const { return page[pixelOffset(x, y)]; }

    // The colour a visible pixel shows, each component 0..63.
    Rgb6 colourAt(std::int32_t x, std::int32_t y) const { return palette[getPixel(x, y)]; }
};

}  // namespace pixmar::platform

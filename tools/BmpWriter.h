// A minimal writer of 8-bit palette BMP files: a 14-byte file header, a 40-byte
// info header, 256 palette entries and the pixels from byte 1078, bottom row
// first, rows padded to 4 bytes. Used to make the sample picture and the
// pictures of the tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace pixmar::tools {

struct PaletteColour {
    std::uint8_t blue = 0, green = 0, red = 0;
};

struct BmpPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: stored bottom-up
    std::array<PaletteColour, 256> palette{};
    std::vector<std::uint8_t> pixels;  // top row first, width bytes per row

    std::uint8_t& at(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

inline BmpPicture makePicture(
    std::int32_t width, std::int32_t height,
    const std::function<std::uint8_t(std::int32_t, std::int32_t)>& index) {
    BmpPicture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) p.at(x, y) = index(x, y);
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<std::uint8_t>(i);
        p.palette[static_cast<std::size_t>(i)] = {v, v, v};
    }
    return p;
}

inline std::vector<std::uint8_t> encodeBmp(const BmpPicture& p) {
    const std::size_t rowBytes = (static_cast<std::size_t>(p.width) + 3) / 4 * 4;
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(p.height);
    std::vector<std::uint8_t> out;
    auto put16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(static_cast<std::uint32_t>(1078 + dataBytes));
    put32(0);
    put32(1078);
    put32(40);
    put32(static_cast<std::uint32_t>(p.width));
    put32(static_cast<std::uint32_t>(p.height));
    put16(1);
    put16(8);
    put32(0);
    put32(static_cast<std::uint32_t>(dataBytes));
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    for (const auto& c : p.palette) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    for (std::int32_t y = p.height - 1; y >= 0; --y) {
        const std::uint8_t* row =
            &p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width)];
        out.insert(out.end(), row, row + p.width);
        out.insert(out.end(), rowBytes - static_cast<std::size_t>(p.width), 0);
    }
    return out;
}

}  // namespace pixmar::tools

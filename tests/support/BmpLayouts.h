// A writer of BMP files of every layout the import reads, for the tests: any
// info header size, 1 to 32 bits, RLE8 and RLE4, bit fields, top-down rows.
// Written from the format's description, independently of the decoder.
//
// The picture is a palette of colours and one index per pixel; direct-colour
// layouts store each pixel's colour, paletted ones the index.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pixmar::testing {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct BmpLayout {
    std::uint32_t headerSize = 40;  // 12, 16, 40, 52, 56, 64, 108, 124
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;  // 1 RLE8, 2 RLE4, 3 bit fields, 6 with alpha
    bool topDown = false;
    // Bit fields: red, green, blue, alpha masks (alpha 0 for none).
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::uint32_t coloursUsed = 0;  // palette entries written; 0 for 2^bits
};

struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<Rgba> palette;
    std::function<std::uint8_t(int, int)> index;  // (x, y), y from the top row
};

namespace bmpdetail {

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void putAt32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A channel of 0..255 put into the bits of `mask`, rounded.
inline std::uint32_t intoMask(std::uint32_t value, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint32_t most = mask >> shift;
    return ((value * most + 127) / 255) << shift;
}

// One row of indexes as RLE runs of equal values (at most 255), then the end of row.
inline void rleRow(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& row,
                   bool four) {
    std::size_t x = 0;
    while (x < row.size()) {
        std::size_t n = 1;
        if (four) {
            // A run alternates two nibbles: take pairs that repeat a, b, a, b ...
            while (x + n < row.size() && n < 255 && row[x + n] == row[x + n % 2]) ++n;
            out.push_back(static_cast<std::uint8_t>(n));
            const std::uint8_t second = n > 1 ? row[x + 1] : 0;
            out.push_back(static_cast<std::uint8_t>(row[x] << 4 | second));
        } else {
            while (x + n < row.size() && n < 255 && row[x + n] == row[x]) ++n;
            out.push_back(static_cast<std::uint8_t>(n));
            out.push_back(row[x]);
        }
        x += n;
    }
    out.push_back(0);
    out.push_back(0);
}

}  // namespace bmpdetail

inline std::vector<std::uint8_t> writeBmp(const IndexedPicture& p, const BmpLayout& l) {
    using namespace bmpdetail;
    std::vector<std::uint8_t> out;
    const bool paletted = l.bits <= 8;
    const bool os2 = l.headerSize == 12;
    out.push_back('B');
    out.push_back('M');
    put32(out, 0);  // file size, set at the end
    put32(out, 0);
    put32(out, 0);  // pixel data offset, set below
    const std::size_t headerStart = out.size();
    put32(out, l.headerSize);
    if (os2) {
        put16(out, static_cast<std::uint32_t>(p.width));
        put16(out, static_cast<std::uint32_t>(p.height));
        put16(out, 1);
        put16(out, l.bits);
    } else {
        put32(out, static_cast<std::uint32_t>(p.width));
        put32(out, static_cast<std::uint32_t>(l.topDown ? -p.height : p.height));
        put16(out, 1);
        put16(out, l.bits);
        put32(out, l.compression);
        put32(out, 0);  // image size
        put32(out, 2835);
        put32(out, 2835);
        put32(out, paletted ? (l.coloursUsed ? l.coloursUsed : 1u << l.bits) : 0);
        put32(out, 0);
        const bool masksInHeader = l.headerSize >= 52 && l.headerSize != 64;
        if (masksInHeader) {
            for (int i = 0; i < (l.headerSize >= 56 ? 4 : 3); ++i) put32(out, l.masks[i]);
        }
        out.resize(headerStart + l.headerSize, 0);
        if (l.headerSize == 40 && (l.compression == 3 || l.compression == 6))
            for (int i = 0; i < (l.compression == 6 ? 4 : 3); ++i) put32(out, l.masks[i]);
    }
    if (paletted) {
        const std::size_t entries = l.coloursUsed ? l.coloursUsed : std::size_t{1} << l.bits;
        for (std::size_t i = 0; i < entries; ++i) {
            const Rgba c = i < p.palette.size() ? p.palette[i] : Rgba{};
            out.push_back(c.blue);
            out.push_back(c.green);
            out.push_back(c.red);
            if (!os2) out.push_back(0);
        }
    }
    putAt32(out, 10, static_cast<std::uint32_t>(out.size()));

    for (int s = 0; s < p.height; ++s) {
        const int y = l.topDown ? s : p.height - 1 - s;
        std::vector<std::uint8_t> indexes;
        for (int x = 0; x < p.width; ++x) indexes.push_back(p.index(x, y));
        if (l.compression == 1 || l.compression == 2) {
            rleRow(out, indexes, l.compression == 2);
            continue;
        }
        const std::size_t rowStart = out.size();
        if (paletted) {
            std::vector<std::uint8_t> row((static_cast<std::size_t>(p.width) * l.bits + 7) / 8, 0);
            for (int x = 0; x < p.width; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * l.bits;
                row[bit / 8] |= static_cast<std::uint8_t>(indexes[static_cast<std::size_t>(x)]
                                                          << (8 - l.bits - bit % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        } else {
            for (int x = 0; x < p.width; ++x) {
                const Rgba c = p.palette[indexes[static_cast<std::size_t>(x)]];
                if (l.bits == 24) {
                    out.insert(out.end(), {c.blue, c.green, c.red});
                    continue;
                }
                const bool fields = l.compression == 3 || l.compression == 6;
                const std::uint32_t r = fields ? l.masks[0] : l.bits == 16 ? 0x7C00 : 0xFF0000;
                const std::uint32_t g = fields ? l.masks[1] : l.bits == 16 ? 0x03E0 : 0xFF00;
                const std::uint32_t b = fields ? l.masks[2] : l.bits == 16 ? 0x001F : 0xFF;
                const std::uint32_t a = fields ? l.masks[3] : 0;
                const std::uint32_t v = intoMask(c.red, r) | intoMask(c.green, g) |
                                        intoMask(c.blue, b) | intoMask(c.alpha, a);
                if (l.bits == 16)
                    put16(out, v);
                else
                    put32(out, v);
            }
        }
        while ((out.size() - rowStart) % 4 != 0) out.push_back(0);
    }
    if (l.compression == 1 || l.compression == 2) {
        out.push_back(0);
        out.push_back(1);
    }
    putAt32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

}  // namespace pixmar::testing

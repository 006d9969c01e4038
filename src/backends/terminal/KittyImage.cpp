/*
 * Turns a band of screen rows of the canvas into kitty graphics escape sequences appended to a
 * string. Palette indices become 24-bit pixels in rgb_, these become a zlib stream in packed_, and
 * the stream leaves as base64 in chunks. Both buffers are members, so later frames reuse their
 * memory. The image id given to encode is the one appendKittyDelete takes to remove the image.
 */
#include "backends/terminal/KittyImage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "backends/terminal/Deflate.h"

namespace pixmar::platform {

namespace {

constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The longest 64-bit number has 20 digits, so to_chars cannot run out of room and its error code
// is not looked at.
void appendNumber(std::string& out, std::uint64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// Base64 of `length` bytes at `bytes`, padded with '=' at the end.
void appendBase64(const std::uint8_t* bytes, std::size_t length, std::string& out) {
    const std::size_t start = out.size();
    // An incomplete group of three takes four characters too: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.resize(start + (length + 2) / 3 * 4);
    char* to = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                std::uint32_t{bytes[i + 2]};
        *to++ = Base64Digits[v >> 18];
        *to++ = Base64Digits[v >> 12 & 63];
        *to++ = Base64Digits[v >> 6 & 63];
        *to++ = Base64Digits[v & 63];
    }
    // One byte left gives two digits and "==", two bytes give three digits and "=".
    if (i < length) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (i + 1 < length) v |= std::uint32_t{bytes[i + 1]} << 8;
        *to++ = Base64Digits[v >> 18];
        *to++ = Base64Digits[v >> 12 & 63];
        *to++ = i + 1 < length ? Base64Digits[v >> 6 & 63] : '=';
        *to++ = '=';
    }
}

}  // namespace

void appendKittyDelete(std::uint32_t id, std::string& out) {
    out += "\x1b_Ga=d,d=I,i=";
    appendNumber(out, id);
    out += ",q=2\x1b\\";
}

void KittyEncoder::encode(const Canvas& canvas, int scale, int top, int bottom, std::uint32_t id,
                          std::string& out) {
    scale = std::max(scale, 1);
    top = std::clamp(top, 0, CanvasHeight * scale);
    // Clamping from top up makes a reversed range empty, and an empty range writes nothing.
    bottom = std::clamp(bottom, top, CanvasHeight * scale);
    if (bottom == top) return;
    const auto width = static_cast<std::size_t>(CanvasWidth * scale);
    const auto rowBytes = width * 3;

    // The palette in 8 bits, then each page row widened once and copied for
    // the screen rows that show it.
    std::array<std::array<std::uint8_t, 3>, 256> colours;
    for (std::size_t c = 0; c < 256; ++c)
        colours[c] = {scale6To8(canvas.palette[c].red), scale6To8(canvas.palette[c].green),
                      scale6To8(canvas.palette[c].blue)};
    rgb_.resize(rowBytes * static_cast<std::size_t>(bottom - top));
    // No page row is -1, so the first row is widened even when top falls inside a page row. At
    // scale 3 and top 4, row 4 widens page row 1, row 5 copies it and row 6 widens page row 2.
    int pageRow = -1;
    const std::uint8_t* widened = nullptr;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* to = rgb_.data() + rowBytes * static_cast<std::size_t>(y - top);
        if (y / scale == pageRow) {
            std::memcpy(to, widened, rowBytes);
            continue;
        }
        pageRow = y / scale;
        widened = to;
        const std::uint8_t* row = canvas.page.data() + pageRow * CanvasWidth;
        for (int x = 0; x < CanvasWidth; ++x) {
            const auto& rgb = colours[row[x]];
            for (int k = 0; k < scale; ++k) {
                *to++ = rgb[0];
                *to++ = rgb[1];
                *to++ = rgb[2];
            }
        }
    }

    // Packed, rows repeating at a row's distance.
    packed_.resize(std::max(packed_.size(), zlibBound(rgb_.size())));
    const std::size_t total = writeZlib(rgb_.data(), rgb_.size(), rowBytes, packed_.data());

    // Chunks of 3072 bytes are 4096 characters of base64.
    constexpr std::size_t ChunkPixelBytes = KittyChunkBytes / 4 * 3;
    out.reserve(out.size() + total / 3 * 4 + total / ChunkPixelBytes * 16 + 80);
    // A chunk size divisible by 3 leaves padding to the last chunk alone. With chunks of 3072, a
    // total of 7000 goes out as 3072, 3072 and 856 bytes, with m=1, 1 and 0.
    for (std::size_t at = 0; at < total; at += ChunkPixelBytes) {
        const std::size_t length = std::min(ChunkPixelBytes, total - at);
        const bool more = at + length < total;
        // Only the first chunk describes the image; s and v are its size in pixels before packing,
        // and C=1 leaves the cursor where it was.
        if (at == 0) {
            out += "\x1b_Ga=T,f=24,s=";
            appendNumber(out, width);
            out += ",v=";
            appendNumber(out, static_cast<std::uint64_t>(bottom - top));
            out += ",i=";
            appendNumber(out, id);
            out += ",o=z,C=1,q=2,m=";
        } else {
            out += "\x1b_Gm=";
        }
        out += more ? "1;" : "0;";
        appendBase64(packed_.data() + at, length, out);
        out += "\x1b\\";
    }
}

}  // namespace pixmar::platform

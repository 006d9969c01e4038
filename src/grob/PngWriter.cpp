/*
 * Builds a complete PNG in memory from raw grey pixels. encodeGreyPng puts the filter bytes before
 * the rows, cuts the result into stored blocks inside a zlib stream, and hands header, stream and
 * end marker to putChunk, which frames each piece and adds its checksum. The functions share
 * nothing but the constant CRC table; the helpers append to the caller's vector, so the order of
 * calls is the order of bytes in the file.
 */
#include "grob/PngWriter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pixmar {

namespace {

// The block length is a 16-bit field, so this is the most one stored block can hold.
constexpr std::uint32_t StoredBlockMax = 65535;

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // One bit is shifted out per step, lowest first; doing all eight steps here lets crc32
        // take a whole byte per lookup.
        for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> CrcTable = makeCrcTable();

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFu));
}

void putChunk(std::vector<std::uint8_t>& out, std::string_view type,
              std::span<const std::uint8_t> data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The checksum starts at the type, so the length written just before stays out of it.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(std::span(out).subspan(typeAt)));
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = CrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t Modulus = 65521;
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        // Reducing both sums at every byte keeps them below 65521, so b fits the upper 16 bits of
        // the result.
        a = (a + byte) % Modulus;
        b = (b + a) % Modulus;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encodeGreyPng(std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> pixels) {
    // The rows as the filter leaves them: a 0 (no filter) before each.
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(height) * (width + 1u));
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        const auto row = pixels.subspan(static_cast<std::size_t>(y) * width, width);
        rows.insert(rows.end(), row.begin(), row.end());
    }

    std::vector<std::uint8_t> stream = {0x78, 0x01};
    std::size_t at = 0;
    // 70,000 row bytes make a block of 65,535 marked 0 and one of 4,465 marked 1.
    do {
        const auto length =
            static_cast<std::uint32_t>(std::min<std::size_t>(rows.size() - at, StoredBlockMax));
        const bool last = at + length == rows.size();
        stream.push_back(last ? 1 : 0);
        stream.push_back(static_cast<std::uint8_t>(length & 0xFFu));
        stream.push_back(static_cast<std::uint8_t>(length >> 8));
        // The complement is taken on 32 bits and cut to its low 16: 4,465 is 0x1171, its
        // complement 0xEE8E, stored as 8E EE.
        stream.push_back(static_cast<std::uint8_t>(~length & 0xFFu));
        stream.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFFu));
        stream.insert(stream.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                      rows.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < rows.size());
    putBigEndian(stream, adler32(rows));

    std::vector<std::uint8_t> header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", stream);
    putChunk(png, "IEND", {});
    return png;
}

}  // namespace pixmar

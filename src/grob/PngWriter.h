// A PNG of 8-bit grey pixels, made without a compression library. The file:
//
//   signature   89 50 4E 47 0D 0A 1A 0A
//   IHDR        width and height (4 bytes each), bit depth 8, colour type 0
//               (grey), compression 0, filter 0, no interlace
//   IDAT        one zlib stream: 78 01 (deflate, 32 KiB window, no dictionary,
//               FCHECK making the pair a multiple of 31); the rows, each behind
//               filter byte 0 (none), in "stored" deflate blocks of at most
//               65,535 bytes: one header byte (1 on the last block, 0 before),
//               LEN and its complement NLEN (2 bytes each, little-endian), the
//               bytes; then the Adler-32 of the rows
//   IEND        no data
//
// Every chunk is its length (4 bytes), its type, its data and the CRC-32 of
// the type and data. Numbers are big-endian except LEN and NLEN.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pixmar {

// CRC-32 as PNG and zlib reckon it (polynomial 0xEDB88320, reflected, all
// ones in and out): "123456789" gives 0xCBF43926.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Adler-32 as zlib reckons it: "Wikipedia" gives 0x11E60398.
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// The PNG of a picture of width x height grey pixels, row by row from the
// top, `pixels` holding exactly width x height bytes (0 black, 255 white).
// Width and height are at least 1.
std::vector<std::uint8_t> encodeGreyPng(std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> pixels);

}  // namespace pixmar

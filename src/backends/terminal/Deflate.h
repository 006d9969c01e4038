// A small zlib stream writer for the pixels of the terminal's images (kitty's
// o=z), so that the terminal back end needs no compression library: a run
// maps none.
//
// The stream:
//
//   0x78 0x01                 deflate with a window of 32 KiB, no dictionary,
//                             the fastest level; the 16-bit number is a
//                             multiple of 31, as the format asks
//   one deflate block         final, coded with the fixed Huffman codes
//   the Adler-32 of the data  4 bytes, most significant first
//
// The block is a sequence of symbols, packed from the least significant bit
// of each byte on; each Huffman code is packed from its most significant bit,
// the extra bits that follow some codes from their least significant:
//
//   a literal byte    0-143: 8 bits 00110000 + byte; 144-255: 9 bits
//                     110010000 + (byte - 144)
//   a match           its length (3-258): symbols 257-285, 7 bits 0000001 +
//                     (symbol - 257) up to 279 and 8 bits 11000000 +
//                     (symbol - 280) from 280, then 0-5 extra bits; then its
//                     distance back (1-32768): a 5-bit code 0-29 and 0-13
//                     extra bits. The bytes it stands for are those `distance`
//                     bytes before, copied one by one, so that a match may
//                     overlap what it makes (distance 3, length 9: a pixel
//                     three more times)
//   the end           symbol 256, 7 bits 0000000
//
// Matches are looked for at three places only, which is what makes it cheap:
// 3 bytes back, the pixel before; a row back, the same pixel a row above; and
// the last place where the same four bytes were seen, for the repeats of a
// pattern. A page scaled by a whole number repeats each pixel and each row,
// and the page's runs of one colour and its dithered patterns do the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixmar::platform {

// More than writeZlib can write for `length` bytes of data: every byte a
// literal of 9 bits, with the header, the block's start and end, and the
// checksum.
constexpr std::size_t zlibBound(std::size_t length) { return (length * 9 + 7) / 8 + 16; }

// Writes `length` bytes at `data` as a zlib stream at `out`, which has room
// for zlibBound(length) bytes, and returns the number of bytes written.
// `rowBytes` is the distance at which the data repeats, if it does; 0 or more
// than 32768 for none.
std::size_t writeZlib(const std::uint8_t* data, std::size_t length, std::size_t rowBytes,
                      std::uint8_t* out);

}  // namespace pixmar::platform

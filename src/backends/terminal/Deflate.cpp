#include "backends/terminal/Deflate.h"

#include <array>
#include <bit>
#include <cstring>

namespace pixmar::platform {

namespace {

constexpr std::size_t MinMatch = 3;
constexpr std::size_t MaxMatch = 258;
constexpr std::size_t MaxDistance = 32768;

// A code with its extra bits, ready to be packed: `length` bits of `bits`,
// the first to go out in bit 0.
struct Code {
    std::uint32_t bits = 0;
    std::uint32_t length = 0;
};

constexpr std::uint32_t reversed(std::uint32_t code, std::uint32_t length) {
    std::uint32_t r = 0;
    for (std::uint32_t i = 0; i < length; ++i) r |= (code >> i & 1u) << (length - 1 - i);
    return r;
}

// The fixed Huffman code of a literal or length symbol (0-287).
constexpr Code symbolCode(std::uint32_t symbol) {
    if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
    if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
    if (symbol < 280) return {reversed(symbol - 256, 7), 7};
    return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
struct Tables {
    std::array<Code, 256> literal;
    std::array<Code, MaxMatch + 1> length;  // by match length, 3-258
    Code end;
};

constexpr Tables makeTables() {
    Tables t{};
    for (std::uint32_t b = 0; b < 256; ++b) t.literal[b] = symbolCode(b);
    for (std::size_t n = MinMatch; n <= MaxMatch; ++n) {
        std::size_t i = LengthBase.size() - 1;
        while (LengthBase[i] > n) --i;
        const Code code = symbolCode(static_cast<std::uint32_t>(257 + i));
        t.length[n] = {code.bits | static_cast<std::uint32_t>(n - LengthBase[i]) << code.length,
                       code.length + LengthExtra[i]};
    }
    t.end = symbolCode(256);
    return t;
}

constexpr Tables Fixed = makeTables();

// The code of a distance (1-32768) with its extra bits: codes 0-3 for 1-4,
// then two codes for each power of two, with one extra bit fewer than the
// power's exponent.
Code distanceCode(std::size_t distance) {
    const auto v = static_cast<std::uint32_t>(distance - 1);
    if (v < 4) return {reversed(v, 5), 5};
    const auto k = static_cast<std::uint32_t>(std::bit_width(v) - 1);
    const std::uint32_t code = 2 * k + (v >> (k - 1) & 1u);
    return {reversed(code, 5) | (v & ((1u << (k - 1)) - 1)) << 5, 5 + k - 1};
}

// Bits packed from bit 0 of each byte on.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : to_(out) {}
    // At most 32 bits at a time.
    void put(std::uint32_t bits, std::uint32_t length) {
        pending_ |= static_cast<std::uint64_t>(bits) << count_;
        count_ += length;
        if (count_ >= 32) {
            for (int k = 0; k < 4; ++k) *to_++ = static_cast<std::uint8_t>(pending_ >> (8 * k));
            pending_ >>= 32;
            count_ -= 32;
        }
    }
    void put(Code code) { put(code.bits, code.length); }
    // The last bits, the rest of their byte zero.
    std::uint8_t* finish() {
        for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
            *to_++ = static_cast<std::uint8_t>(pending_);
            pending_ >>= 8;
        }
        return to_;
    }

private:
    std::uint8_t* to_;
    std::uint64_t pending_ = 0;
    std::uint32_t count_ = 0;
};

// How many bytes from `at` on equal those from `from` on, at most `most`.
std::size_t matchLength(const std::uint8_t* at, const std::uint8_t* from, std::size_t most) {
    std::size_t n = 0;
    while (n + 8 <= most) {
        std::uint64_t a, b;
        std::memcpy(&a, at + n, 8);
        std::memcpy(&b, from + n, 8);
        if (a != b) return n + static_cast<std::size_t>(std::countr_zero(a ^ b) / 8);
        n += 8;
    }
    while (n < most && at[n] == from[n]) ++n;
    return n;
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t length) {
    constexpr std::uint32_t Modulus = 65521;
    // 5552 bytes is the most whose sums cannot overflow 32 bits.
    constexpr std::size_t Block = 5552;
    std::uint32_t a = 1, b = 0;
    while (length > 0) {
        const std::size_t n = length < Block ? length : Block;
        for (std::size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= Modulus;
        b %= Modulus;
        data += n;
        length -= n;
    }
    return b << 16 | a;
}

}  // namespace

std::size_t writeZlib(const std::uint8_t* data, std::size_t length, std::size_t rowBytes,
                      std::uint8_t* out) {
    out[0] = 0x78;
    out[1] = 0x01;
    BitWriter bits(out + 2);
    bits.put(0b011, 3);  // the final block, fixed codes
    const bool rows = rowBytes > MinMatch && rowBytes <= MaxDistance;
    const Code pixelBefore = distanceCode(3);
    const Code rowAbove = rows ? distanceCode(rowBytes) : Code{};
    // Where each hash of four bytes was last seen, plus one (0: nowhere): the
    // repeats at other distances, as a dithered pattern makes.
    constexpr int HashBits = 13;
    std::array<std::uint32_t, 1u << HashBits> seen{};
    std::size_t i = 0;
    while (i < length) {
        const std::size_t most = length - i < MaxMatch ? length - i : MaxMatch;
        std::size_t best = 0;
        Code distance;
        if (i >= 3) {
            best = matchLength(data + i, data + i - 3, most);
            distance = pixelBefore;
        }
        if (rows && i >= rowBytes && best < most) {
            const std::size_t n = matchLength(data + i, data + i - rowBytes, most);
            if (n > best) {
                best = n;
                distance = rowAbove;
            }
        }
        if (best < most && i + 4 <= length) {
            std::uint32_t four;
            std::memcpy(&four, data + i, 4);
            std::uint32_t& slot = seen[four * 2654435761u >> (32 - HashBits)];
            const std::size_t at = slot;
            slot = static_cast<std::uint32_t>(i + 1);
            if (at != 0 && i + 1 - at <= MaxDistance) {
                const std::size_t n = matchLength(data + i, data + at - 1, most);
                if (n > best) {
                    best = n;
                    distance = distanceCode(i + 1 - at);
                }
            }
        }
        if (best >= MinMatch) {
            bits.put(Fixed.length[best]);
            bits.put(distance);
            i += best;
        } else {
            bits.put(Fixed.literal[data[i]]);
            ++i;
        }
    }
    bits.put(Fixed.end);
    std::uint8_t* end = bits.finish();
    const std::uint32_t check = adler32(data, length);
    for (int k = 3; k >= 0; --k) *end++ = static_cast<std::uint8_t>(check >> (8 * k));
    return static_cast<std::size_t>(end - out);
}

}  // namespace pixmar::platform

// The terminal's zlib streams, read back by zlib itself: every byte value,
// every match length, the row distances at the edges of their codes, data
// with no repeats, and the pages the kitty images carry; each stream within
// its bound and its checksum right (zlib checks both the header and the
// Adler-32).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "backends/terminal/Deflate.h"
#include "support/PatternedCanvas.h"

namespace {

using pixmar::platform::writeZlib;
using pixmar::platform::zlibBound;

// The stream for `data`, in a buffer of exactly the bound (the sanitizer sees
// a write past it).
std::vector<std::uint8_t> pack(const std::vector<std::uint8_t>& data, std::size_t rowBytes) {
    std::vector<std::uint8_t> packed(zlibBound(data.size()));
    packed.resize(writeZlib(data.data(), data.size(), rowBytes, packed.data()));
    return packed;
}

// The data zlib reads from the stream, or a text saying why it could not.
std::string unpack(const std::vector<std::uint8_t>& packed, std::size_t expected,
                   std::vector<std::uint8_t>& data) {
    data.assign(expected + 1, 0);  // one byte more: a longer stream shows
    auto length = static_cast<uLongf>(data.size());
    const int status =
        ::uncompress(data.data(), &length, packed.data(), static_cast<uLong>(packed.size()));
    if (status != Z_OK) return "zlib says " + std::to_string(status);
    data.resize(length);
    return "";
}

void expectRoundTrip(const std::vector<std::uint8_t>& data, std::size_t rowBytes) {
    const auto packed = pack(data, rowBytes);
    std::vector<std::uint8_t> back;
    ASSERT_EQ(unpack(packed, data.size(), back), "");
    EXPECT_TRUE(back == data) << data.size() << " bytes, rows of " << rowBytes;
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(Deflate, SmallCasesReadBackExactly) {
    expectRoundTrip({}, 0);
    expectRoundTrip({0}, 0);
    expectRoundTrip({255, 144, 143}, 3);
    // Every byte value as a literal, the 8-bit and the 9-bit codes.
    std::vector<std::uint8_t> all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    expectRoundTrip(all, 0);
    // No repeats at all: literals, and the bound holds.
    expectRoundTrip(randomBytes(100000, 1), 0);
    expectRoundTrip(randomBytes(100000, 2), 999);
}

// A run of one byte and a run of one colour of every length from 1 to 600:
// matches at distance 3 of every length from 3 to 258, and runs longer than
// one match.
TEST(Deflate, RunsOfEveryLength) {
    for (std::size_t n = 1; n <= 600; ++n) {
        std::vector<std::uint8_t> bytes = randomBytes(5, static_cast<std::uint32_t>(n));
        std::vector<std::uint8_t> pixels = bytes;
        bytes.insert(bytes.end(), n, 12);
        for (std::size_t k = 0; k < n; ++k) pixels.insert(pixels.end(), {12, 200, 7});
        bytes.push_back(99);
        pixels.push_back(99);
        expectRoundTrip(bytes, 0);
        expectRoundTrip(pixels, 0);
    }
}

// Rows of random bytes, each row repeated a few times, at row lengths at
// both edges of the distance codes; past 32768 no row is matched, and the
// data still reads back.
TEST(Deflate, RepeatedRowsAtEveryDistanceCode) {
    for (std::size_t rowBytes :
         {4u,    5u,    6u,    7u,    8u,    12u,    13u,    24u,    25u,    96u,    97u,   1024u,
          1025u, 1920u, 3840u, 6144u, 6145u, 24576u, 24577u, 32767u, 32768u, 32769u, 40000u}) {
        std::vector<std::uint8_t> data;
        for (std::uint32_t row = 0; row < 4; ++row) {
            const auto bytes = randomBytes(rowBytes, row + static_cast<std::uint32_t>(rowBytes));
            for (int again = 0; again < 3; ++again)
                data.insert(data.end(), bytes.begin(), bytes.end());
        }
        const auto packed = pack(data, rowBytes);
        std::vector<std::uint8_t> back;
        ASSERT_EQ(unpack(packed, data.size(), back), "") << rowBytes;
        EXPECT_TRUE(back == data) << rowBytes;
        // Two thirds of the rows are repeats: packed in little more than the
        // third that is not, where rows can be matched.
        if (rowBytes <= 32768) {
            EXPECT_LT(packed.size(), data.size() / 3 * 9 / 8 + 64) << rowBytes;
        }
    }
}

// The pixels of a page scaled by 1 to 4, as an image carries them: they read
// back, and pack to a small part of their size.
TEST(Deflate, ScaledPagesPackSmall) {
    const auto canvas = pixmar::testing::patternedCanvas();
    for (std::size_t scale = 1; scale <= 4; ++scale) {
        SCOPED_TRACE(scale);
        const std::size_t width = 320 * scale, rowBytes = width * 3;
        std::vector<std::uint8_t> rgb;
        for (std::size_t y = 0; y < 200 * scale; ++y)
            for (std::size_t x = 0; x < width; ++x) {
                const auto c = canvas->colourAt(static_cast<std::int32_t>(x / scale),
                                                static_cast<std::int32_t>(y / scale));
                rgb.insert(rgb.end(), {c.red, c.green, c.blue});
            }
        const auto packed = pack(rgb, rowBytes);
        std::vector<std::uint8_t> back;
        ASSERT_EQ(unpack(packed, rgb.size(), back), "");
        EXPECT_TRUE(back == rgb);
        // Two thirds of this page are runs and repeats, and the third whose
        // pixels differ repeats every 256 of them: a twentieth is plenty.
        EXPECT_LT(packed.size() * 20, rgb.size()) << packed.size();
    }
}

}  // namespace

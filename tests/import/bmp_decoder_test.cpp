// The BMP decoder on every layout it reads, on truncated and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "import/BmpDecoder.h"
#include "import/PictureFormat.h"
#include "support/BmpLayouts.h"
#include "support/DecodePrinting.h"

namespace pixmar::imports {
namespace {

using testing::BmpLayout;
using testing::IndexedPicture;
using testing::Rgba;

// Rec. 601 luma, from its definition.
int luma(const Rgba& c) {
    // Rounds to the nearest whole number instead of cutting: pure red is 0.299 * 255 = 76.245, so
    // 76, and the weights add up to 1, so white stays 255.
    return static_cast<int>(std::lround(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue));
}

// Eight colours whose channels are 0 or 255, exact in every layout; a 13 x 5
// picture, so that rows of 1 to 4 bits end inside a byte and need padding.
const std::vector<Rgba> Primaries = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                     {0, 0, 255}, {255, 255, 0},   {0, 255, 255}, {255, 0, 255}};

// The index formula wraps at `colours`, which must lie between 1 and 8, the size of the palette.
// With 8 colours, pixel (4, 2) is (4 + 4 + 8 % 3) % 8 = 2, red. The top and bottom rows differ, so
// a picture decoded upside down does not pass.
IndexedPicture primaries(int colours) {
    return {13, 5, Primaries, [colours](int x, int y) {
                return static_cast<std::uint8_t>((x + 2 * y + (x * y) % 3) % colours);
            }};
}

// Compares a decoded picture with its source, turning each palette colour into the expected grey
// with `greyOf`. The indexes of `p` must lie inside its palette, since they are looked up
// unchecked. A failed ASSERT leaves only this helper; the calling test goes on with its next
// statement.
void expectPicture(const DecodeOutcome& decoded, const IndexedPicture& p,
                   const std::function<int(const Rgba&)>& greyOf = luma) {
    ASSERT_TRUE(decoded.ok()) << static_cast<int>(decoded.failure.problem);
    // The sizes are settled before the pixels, because the loop below runs over the size of `p`
    // and would read outside a smaller decoded picture.
    ASSERT_EQ(decoded.picture.width, p.width);
    ASSERT_EQ(decoded.picture.height, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ASSERT_EQ(decoded.picture.at(x, y), greyOf(p.palette[p.index(x, y)])) << x << "," << y;
}

// One pattern is written in each layout and must come back the same. `colours` never exceeds what
// the depth can index: 2 for one bit, 4 for two bits, 8 from there on. The 32-bit bit field masks
// run from 0xFF upwards in one case and from 0xFF0000 downwards in another, so a decoder that
// ignored the masks would swap channels and fail.
TEST(BmpDecoder, EveryLayoutGivesThePicture) {
    struct Case {
        const char* what;
        BmpLayout layout;
        int colours;
    } cases[] = {
        {"1 bit", {.bits = 1}, 2},
        {"2 bits", {.bits = 2}, 4},
        {"4 bits", {.bits = 4}, 8},
        {"8 bits", {.bits = 8}, 8},
        {"8 bits, 8 palette entries", {.bits = 8, .coloursUsed = 8}, 8},
        {"8 bits, top-down", {.bits = 8, .topDown = true}, 8},
        {"RLE8", {.bits = 8, .compression = 1}, 8},
        {"RLE4", {.bits = 4, .compression = 2}, 8},
        {"16 bits 5-5-5", {.bits = 16}, 8},
        {"16 bits 5-6-5 bit fields",
         {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}},
         8},
        {"24 bits", {.bits = 24}, 8},
        {"24 bits, top-down", {.bits = 24, .topDown = true}, 8},
        {"32 bits", {.bits = 32}, 8},
        {"32 bits, bit fields",
         {.bits = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000, 0}},
         8},
        {"OS/2 1.x, 8 bits", {.headerSize = 12, .bits = 8}, 8},
        {"OS/2 1.x, 24 bits", {.headerSize = 12, .bits = 24}, 8},
        {"OS/2 2.x short header", {.headerSize = 16, .bits = 24}, 8},
        {"OS/2 2.x, 4 bits", {.headerSize = 64, .bits = 4}, 8},
        {"52-byte header, bit fields",
         {.headerSize = 52, .bits = 16, .compression = 3, .masks = {0x7C00, 0x03E0, 0x001F, 0}},
         8},
        {"V4, 24 bits", {.headerSize = 108, .bits = 24}, 8},
        {"V5, 8 bits", {.headerSize = 124, .bits = 8}, 8},
        {"V5, 32 bits top-down",
         {.headerSize = 124,
          .bits = 32,
          .compression = 3,
          .topDown = true,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0}},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const IndexedPicture p = primaries(c.colours);
        const auto file = testing::writeBmp(p, c.layout);
        // The recogniser sees the same bytes as the decoder, so a layout that decodes but is not
        // recognised as BMP fails as well.
        EXPECT_EQ(recogniseFormat(file), PictureFormat::Bmp);
        expectPicture(decodeBmp(file), p);
    }
}

// The same pixels pass through three layouts whose fourth mask is 0xFF000000: two longer headers
// with compression 3, and a 40-byte header with compression 6. The three must give equal greys.
TEST(BmpDecoder, AlphaIsLaidOnWhite) {
    // Opaque, half and fully transparent black and red.
    const IndexedPicture p{
        4, 2, {{0, 0, 0, 255}, {0, 0, 0, 128}, {0, 0, 0, 0}, {255, 0, 0, 128}}, [](int x, int) {
            // The index depends on x alone, so both rows are alike and the expected greys below
            // are one row of four written twice.
            return static_cast<std::uint8_t>(x);
        }};
    // On white: black at alpha 128 gives (255 * 127 + 127) / 255 = 127; red at
    // 128 gives (255, 127, 127), whose luma is 76.2 + 89.0 = 165.
    for (const BmpLayout& layout : {
             BmpLayout{.headerSize = 124,
            .bits = 32,
            .compression = 3,
            .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
             BmpLayout{.headerSize = 56,
             .bits = 32,
             .compression = 3,
             .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
             BmpLayout{.headerSize = 40,
             .bits = 32,
             .compression = 6,
             .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
         }) {
        SCOPED_TRACE(layout.headerSize);
        DecodeOutcome d = decodeBmp(testing::writeBmp(p, layout));
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.picture.grey, (std::vector<std::uint8_t>{0, 127, 255, 165, 0, 127, 255, 165}));
    }
    // Without an alpha mask the fourth byte is not alpha: the pixels are opaque.
    expectPicture(decodeBmp(testing::writeBmp(p, {.bits = 32})), p, [](const Rgba& c) {
        // Here the expected greys of a row are 0, 0, 0 and 76: the black pixel of alpha 0 has to
        // stay black, where the layouts above turned it white.
        return luma({c.red, c.green, c.blue});
    });
}

// An 8-bit RLE picture 6 x 3 from a hand-written stream, rows bottom first.
std::vector<std::uint8_t> rleFile(std::uint32_t bits, std::vector<std::uint8_t> stream) {
    // This picture only supplies a valid header and a palette of black, white and red; its pixels,
    // all index 0, are thrown away below.
    const IndexedPicture p{
        6, 3, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}, [](int, int) { return 0; }};
    // Compression 1 goes with 8 bits and 2 with anything else, so callers may pass only 8 or 4.
    auto file = testing::writeBmp(p, {.bits = bits, .compression = bits == 8 ? 1u : 2u});
    // Keep the header and palette, put the stream in place of the written one.
    const std::uint32_t at = file[10] | file[11] << 8;
    // Cutting at the pixel offset drops the written pixels. Nothing after this updates the header,
    // so a size field in it would still describe the stream that was replaced.
    file.resize(at);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// Streams are byte pairs. In the move case {1, 0} draws one black pixel at column 0, {0, 2, 2, 1}
// goes two columns right and one row up to column 3 of the middle row, and {1, 2} draws the red
// pixel there. In the RLE4 case {5, 0x12} draws indexes 1, 2, 1, 2, 1, and {0, 3, 0x21, 0x00}
// draws 2, 1, 0 from two bytes, which need no padding.
TEST(BmpDecoder, RleCodesDrawWhereTheyShould) {
    const int R = 76;  // luma of red; palette 0 black, 1 white, 2 red
    struct Case {
        const char* what;
        std::uint32_t bits;
        std::vector<std::uint8_t> stream;
        std::vector<int> rowsFromTop;  // 18 greys, top row first
    } cases[] = {
        {"runs, an early end of row, end of picture",
         8,
         {2, 2, 0, 0, 6, 0, 0, 0, 3, 2, 3, 0, 0, 1},
         {R, R, R, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, /**/ R, R, 255, 255, 255, 255}},
        {"absolute run of odd length, padded",
         8,
         {0, 3, 2, 0, 2, 0, 0, 0, 0, 1},
         {255, 255, 255, 255, 255, 255, /**/ 255, 255, 255, 255, 255, 255,
          /**/ R, 0, R, 255, 255, 255}},
        {"a move skips pixels, which stay white",
         8,
         {1, 0, 0, 2, 2, 1, 1, 2, 0, 1},
         {255, 255, 255, 255, 255, 255, /**/ 255, 255, 255, R, 255, 255,
          /**/ 0, 255, 255, 255, 255, 255}},
        {"a run past the row's end is cut there",
         8,
         {9, 2, 0, 0, 0, 1},
         {255, 255, 255, 255, 255, 255, /**/ 255, 255, 255, 255, 255, 255, /**/ R, R, R, R, R, R}},
        {"RLE4 runs alternate nibbles; absolute run of 3",
         4,
         {5, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1},
         {255, 255, 255, 255, 255, 255, /**/ R, 255, 0, 255, 255, 255,
          /**/ 255, R, 255, R, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeOutcome d = decodeBmp(rleFile(c.bits, c.stream));
        ASSERT_TRUE(d.ok());
        // This has to be an ASSERT: the loop below indexes 18 greys and would run past a shorter
        // vector.
        ASSERT_EQ(d.picture.grey.size(), 18u);
        for (std::size_t i = 0; i < 18; ++i)
            EXPECT_EQ(d.picture.grey[i], c.rowsFromTop[i]) << "pixel " << i % 6 << "," << i / 6;
    }
}

TEST(BmpDecoder, TruncatedFilesAreRefused) {
    const IndexedPicture p = primaries(8);
    struct Case {
        const char* what;
        BmpLayout layout;
    } layouts[] = {
        {"8 bits", {.bits = 8}},
        {"24 bits", {.bits = 24}},
        {"RLE8", {.bits = 8, .compression = 1}},
        {"RLE4", {.bits = 4, .compression = 2}},
        {"bit fields", {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x1F, 0}}}};
    for (const auto& c : layouts) {
        // The fixed lengths stop inside the signature, inside the header size at offset 14, and
        // just before the compression field at offset 30. Four bytes off the 8-bit file take the
        // three padding bytes of a 13-byte row and one real pixel.
        const auto file = testing::writeBmp(p, c.layout);
        // Four bytes short: more than the padding a last row may lack.
        for (std::size_t length :
             {std::size_t{1}, std::size_t{17}, std::size_t{30}, file.size() / 2, file.size() - 4}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(length) + " bytes");
            std::vector<std::uint8_t> cut(file.begin(),
                                          file.begin() + static_cast<std::ptrdiff_t>(length));
            // Only the kind of problem is compared, not the numbers that may come with it.
            EXPECT_EQ(decodeBmp(cut).failure.problem, DecodeProblem::Truncated);
        }
    }
    // A last row without its padding is whole.
    auto unpadded = testing::writeBmp(p, {.bits = 24});
    unpadded.resize(unpadded.size() - 1);  // 13 x 3 = 39 bytes, padded to 40
    expectPicture(decodeBmp(unpadded), p);
}

TEST(BmpDecoder, LayoutsItCannotReadAreRefusedWithTheReason) {
    const IndexedPicture p = primaries(8);
    // Writes a valid file and overwrites bytes from offset `at`, so the changed field is the one
    // reason to refuse it. The copy does not enlarge the file, so the bytes must fit inside it.
    // {44} at 14 replaces only the low byte of the header size.
    auto with = [&](BmpLayout l, std::size_t at, std::vector<std::uint8_t> bytes) {
        auto f = testing::writeBmp(p, l);
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
        return f;
    };
    // The numbers in `failure` are compared too: the refused value, such as 44 or 64, or the width
    // and height. A zero width over the 13 x 5 picture therefore gives 0 and 5.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        DecodeFailure failure;
    } cases[] = {
        {"header of 44 bytes", with({}, 14, {44}), {DecodeProblem::UnsupportedHeader, 44}},
        {"64 bits per pixel", with({}, 28, {64}), {DecodeProblem::UnsupportedDepth, 64}},
        {"RLE8 on 4 bits", with({.bits = 4}, 30, {1}), {DecodeProblem::UnsupportedCompression, 1}},
        {"JPEG inside", with({}, 30, {4}), {DecodeProblem::UnsupportedCompression, 4}},
        {"OS/2 Huffman",
         with({.headerSize = 64, .bits = 1}, 30, {3}),
         {DecodeProblem::UnsupportedCompression, 3}},
        {"no columns", with({}, 18, {0, 0, 0, 0}), {DecodeProblem::NoPixels, 0, 5}},
        {"no rows", with({}, 22, {0, 0, 0, 0}), {DecodeProblem::NoPixels, 13, 0}},
        {"negative width", with({}, 18, {0xF3, 0xFF, 0xFF, 0xFF}), {DecodeProblem::Corrupt}},
        {"pixels inside the header", with({}, 10, {20, 0, 0, 0}), {DecodeProblem::Corrupt}},
        // 30,000 x 30,000 from a file of a hundred bytes: refused on the header.
        {"too large",
         with({.bits = 1}, 18, {0x30, 0x75, 0, 0, 0x30, 0x75, 0, 0}),
         {DecodeProblem::TooLarge, 30000, 30000}},
        {"over 64 MiB",
         with({.bits = 1}, 18, {0x01, 0x20, 0, 0, 0, 0x20, 0, 0}),
         {DecodeProblem::TooLarge, 8193, 8192}},
    };
    // The patched fields are little-endian: F3 FF FF FF is -13, and 30 75 00 00 is 0x7530 =
    // 30,000. 8193 x 8192 is 67,117,056 pixels, 8192 more than 64 Mi. Both oversized files also
    // hold far too few pixel bytes, so the size has to be judged before the data is found short.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeBmp(c.file).failure, c.failure);
    }
}

// The index function deliberately returns 2 and 3 for a palette of two. expectPicture would look
// those up outside `p.palette`, so the greys are compared directly instead.
TEST(BmpDecoder, PaletteIndexesPastThePaletteAreBlack) {
    // Two palette entries (white, red); the pixels use indexes 0 to 3.
    const IndexedPicture p{4, 1, {{255, 255, 255}, {255, 0, 0}}, [](int x, int) {
                               return static_cast<std::uint8_t>(x);
                           }};
    DecodeOutcome d = decodeBmp(testing::writeBmp(p, {.bits = 8, .coloursUsed = 2}));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.picture.grey, (std::vector<std::uint8_t>{255, 76, 0, 0}));
}

}  // namespace
}  // namespace pixmar::imports

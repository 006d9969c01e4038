// The library decoders on pictures made by the formats' own encoders: every
// PNG colour type and depth, JPEG in every colour space and reduced in the
// DCT, GIF frames, WebP lossy, lossless and animated; cut, damaged and
// oversized files refused, and not a word from the libraries.
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>  // jpeglib.h needs FILE
#include <ctime>

#include <jpeglib.h>

#include "backends/codecs/LibraryCodecs.h"
#include "support/DecodePrinting.h"
#include "support/Encoders.h"

namespace pixmar::codecs {
namespace {

using imports::DecodeProblem;
using imports::LibraryDecodeResult;
using imports::PictureFormat;
using imports::RasterSize;
using testing::Bytes;
using testing::IndexedPicture;
using testing::Rgba;

// Each call makes its own LibraryCodecs, so no case can depend on what an earlier one decoded.
LibraryDecodeResult decode(PictureFormat format, const Bytes& file, RasterSize raster = {154, 99},
                           bool axesSwapped = false) {
    LibraryCodecs codecs;
    return codecs.decode({format, file, raster, axesSwapped});
}

// The expected grey of a palette entry: pure red gives 0.299 * 255 = 76.2, so 76. Any alpha other
// than 0 counts as opaque here, so the test of partial alpha writes out its values instead.
int luma(const Rgba& c) {
    if (c.alpha == 0) return 255;  // transparent on white
    return static_cast<int>(std::lround(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue));
}

// For formats that keep pixels without loss: every pixel must equal the luma of its palette entry.
// The ASSERTs on the size come before the loop, so that it never reads outside a picture of the
// wrong size; they leave this helper only, not the calling test.
void expectExact(const LibraryDecodeResult& d, const IndexedPicture& p) {
    ASSERT_FALSE(d.failure.failed()) << static_cast<int>(d.failure.problem);
    ASSERT_EQ(d.picture.width, p.width);
    ASSERT_EQ(d.picture.height, p.height);
    EXPECT_EQ(d.fileWidth, p.width);
    EXPECT_EQ(d.fileHeight, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ASSERT_EQ(d.picture.at(x, y), luma(p.palette[p.index(x, y)])) << x << "," << y;
}

// The first length bytes of the file, as a broken-off copy would leave them; length must not
// exceed the file's size.
Bytes cut(const Bytes& file, std::size_t length) {
    return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Steps of 85 are exact at 2 bits (0, 1, 2, 3) and at 4 bits (0, 5, 10, 15), so the shallow depths
// lose nothing and can be compared exactly.
const std::vector<Rgba> Greys = {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}};
const std::vector<Rgba> Colours = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                   {0, 0, 255}, {255, 255, 0},   {0, 255, 255}, {128, 64, 32}};

// With 11 columns, a row at 1, 2 or 4 bits per pixel ends inside a byte (11, 22 or 44 bits), so
// the padding at the end of rows is tested as well.
IndexedPicture pictureOf(std::vector<Rgba> palette, int width = 11, int height = 7) {
    // Taken before the palette is moved from. The remainder by n keeps each index inside the
    // palette, and the x * y term makes the step along a row change from row to row: with n = 4,
    // row 0 runs 0, 1, 2, 3 and row 1 runs 3, 1, 3, 1.
    const int n = static_cast<int>(palette.size());
    return {width, height, std::move(palette),
            [n](int x, int y) { return static_cast<std::uint8_t>((x + 3 * y + x * y) % n); }};
}

TEST(PngDecoder, EveryColourTypeAndDepth) {
    struct Case {
        const char* what;
        testing::PngSettings settings;
    } cases[] = {
        {"grey 1", {0, 1}},
        {"grey 2", {0, 2}},
        {"grey 4", {0, 4}},
        {"grey 8", {0, 8}},
        {"grey 16", {0, 16}},
        {"grey 8 interlaced", {0, 8, true}},
        {"grey alpha 8", {4, 8}},
        {"grey alpha 16", {4, 16}},
        {"RGB 8", {2, 8}},
        {"RGB 16", {2, 16}},
        {"RGB 8 interlaced", {2, 8, true}},
        {"RGBA 8", {6, 8}},
        {"RGBA 16 interlaced", {6, 16, true}},
        {"palette 1", {3, 1}},
        {"palette 2", {3, 2}},
        {"palette 4", {3, 4}},
        {"palette 8", {3, 8}},
        {"palette 4 interlaced", {3, 4, true}},
        {"grey 8, tRNS", {0, 8, false, true}},
        {"RGB 16, tRNS", {2, 16, false, true}},
        {"palette 8, tRNS", {3, 8, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool grey = c.settings.colourType == 0 || c.settings.colourType == 4;
        std::vector<Rgba> palette = grey ? Greys : Colours;
        if (c.settings.bitDepth == 1) palette = {{0, 0, 0}, {255, 255, 255}};
        if (c.settings.colourType == 3 && c.settings.bitDepth == 2) palette.resize(4);
        // With alpha, one entry fully transparent; with tRNS, entry 0.
        if (c.settings.colourType == 4 || c.settings.colourType == 6) palette[2].alpha = 0;
        if (c.settings.transparency) palette[0].alpha = 0;
        const IndexedPicture p = pictureOf(palette);
        const Bytes file = testing::encodePng(p, c.settings);
        EXPECT_EQ(imports::recogniseFormat(file), PictureFormat::Png);
        expectExact(decode(PictureFormat::Png, file), p);
    }
}

TEST(PngDecoder, PartialAlphaIsLaidOnWhite) {
    // Black and red at alpha 128: (255 * 127 + 127) / 255 = 127 for each
    // channel without colour; red gives (255, 127, 127), luma 165.
    const IndexedPicture p{
        3, 1, {{0, 0, 0, 128}, {255, 0, 0, 128}, {0, 0, 0, 255}}, [](int x, int) {
            // One pixel for each palette entry; the last is opaque black and must stay 0, which
            // shows that alpha is applied pixel by pixel.
            return static_cast<std::uint8_t>(x);
        }};
    // Both sample depths must give the same greys, so the reduction from 16 bits may not shift the
    // blended result.
    for (int depth : {8, 16}) {
        const LibraryDecodeResult d = decode(PictureFormat::Png, testing::encodePng(p, {6, depth}));
        ASSERT_FALSE(d.failure.failed());
        EXPECT_EQ(d.picture.grey, (std::vector<std::uint8_t>{127, 165, 0})) << depth;
    }
}

TEST(PngDecoder, SixteenBitSamplesAreRounded) {
    // 511 / 257 = 1.99 rounds to 2 (its high byte alone would give 1); 32896 is 128.
    const std::uint16_t samples[] = {511, 384, 32896, 65535};
    const IndexedPicture p{4, 1, Greys, [](int, int) { return 0; }};
    testing::PngSettings settings{0, 16};
    settings.grey16 = [&](int x, int) { return samples[x]; };
    const LibraryDecodeResult d = decode(PictureFormat::Png, testing::encodePng(p, settings));
    ASSERT_FALSE(d.failure.failed());
    EXPECT_EQ(d.picture.grey, (std::vector<std::uint8_t>{2, 1, 128, 255}));
}

// A PNG of only its signature, an IHDR, the first bytes of picture data and
// an IEND, with correct CRCs.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one chunk: the length counts the data alone, while the CRC covers the type and the
    // data, which is why the two are joined in typed first.
    auto chunk = [&](const char* type, const Bytes& data) {
        auto be32 = [&](std::uint32_t v) {
            // Most significant byte first, as PNG stores its numbers: 30000 is written 00 00 75
            // 30.
            for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<std::uint8_t>(v >> s));
        };
        be32(static_cast<std::uint32_t>(data.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        f.insert(f.end(), typed.begin(), typed.end());
        be32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
    // After the depth and the colour type come compression, filter and interlacing, all 0; with
    // them the header has its 13 bytes.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C});  // the start of the picture data, where the header ends
    chunk("IEND", {});
    return f;
}

TEST(PngDecoder, DamagedCutAndOversizedFilesAreRefused) {
    const Bytes file = testing::encodePng(pictureOf(Colours, 40, 30), {2, 8});
    Bytes damaged = file;
    damaged[file.size() / 2] ^= 0x55;  // inside the picture data: its CRC no longer matches
    EXPECT_EQ(decode(PictureFormat::Png, damaged).failure.problem, DecodeProblem::Corrupt);
    // The signature and the IHDR chunk take 33 bytes, so 20 cuts inside the header and 40 inside
    // the start of the next chunk. Leaving out the last 6 bytes breaks only the 12-byte IEND: a
    // file with all its picture data is still refused when its end is missing.
    for (std::size_t length : {std::size_t{20}, std::size_t{40}, file.size() / 2, file.size() - 6})
        EXPECT_EQ(decode(PictureFormat::Png, cut(file, length)).failure.problem,
                  DecodeProblem::Truncated)
            << length;
    // The file has almost no picture data, so the answer TooLarge, and not Truncated, shows that
    // the size is judged from the header, before the pixels are read.
    const LibraryDecodeResult huge = decode(PictureFormat::Png, pngHeaderOnly(30000, 30000));
    EXPECT_EQ(huge.failure, (imports::DecodeFailure{DecodeProblem::TooLarge, 30000, 30000}));
    EXPECT_TRUE(huge.picture.grey.empty());
}

// Four flat quadrants, black, white, red and mid grey; the centre of each,
// away from the block edges, must keep its luma.
testing::ColourPicture quadrants(int width, int height) {
    return {width, height, [width, height](int x, int y) -> Rgba {
                // The right half adds 1 and the lower half adds 2, so red (2) lies at the bottom
                // left and grey (3) at the bottom right.
                const int q = (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
                const Rgba colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}};
                return colours[q];
            }};
}
// For lossy files, where only the flat middle of each quadrant can be foretold. The points are
// taken from the decoded size, so the same check serves pictures decoded at a reduced scale.
void expectQuadrants(const LibraryDecodeResult& d, bool grey, int tolerance) {
    ASSERT_FALSE(d.failure.failed()) << static_cast<int>(d.failure.problem);
    const int w = d.picture.width, h = d.picture.height;
    const int expected[] = {0, 255, grey ? 255 : 76, 128};  // the grey encoder takes red alone
    // At one and three quarters of each side, in the order of the quadrants: for 64 x 48 the
    // points are (16, 12), (48, 12), (16, 36) and (48, 36).
    const int centres[][2] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; ++q)
        EXPECT_NEAR(d.picture.at(centres[q][0], centres[q][1]), expected[q], tolerance)
            << "quadrant " << q;
}

TEST(JpegDecoder, EveryColourSpaceBaselineAndProgressive) {
    using Settings = testing::JpegSettings;
    struct Case {
        const char* what;
        Settings settings;
    } cases[] = {
        {"grey", {Settings::Grey}},   {"grey progressive", {Settings::Grey, true}},
        {"YCbCr", {Settings::YCbCr}}, {"YCbCr progressive", {Settings::YCbCr, true}},
        {"RGB", {Settings::Rgb}},     {"Adobe CMYK", {Settings::AdobeCmyk}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = testing::encodeJpeg(quadrants(64, 48), c.settings);
        EXPECT_EQ(imports::recogniseFormat(file), PictureFormat::Jpeg);
        // A raster as large as the picture: decoded at full size.
        const LibraryDecodeResult d = decode(PictureFormat::Jpeg, file, {64, 48});
        EXPECT_EQ(d.picture.width, 64);
        EXPECT_EQ(d.picture.height, 48);
        expectQuadrants(d, c.settings.space == Settings::Grey, 3);
    }
}

// The scale goes in eighths, and the smallest one that still covers the picture fitted to the
// raster is expected: 264 of 320 columns is 0.825, above 6/8 and below 7/8. A smaller scale would
// force the later fitting to enlarge the picture.
TEST(JpegDecoder, LargePicturesAreDecodedReducedButNeverBelowTheFit) {
    struct Case {
        int width, height;
        RasterSize raster;
        bool axesSwapped;
        int decodedWidth, decodedHeight;
    } cases[] = {
        // Fitted 132 x 99: 1/8 gives 250 x 188.
        {2000, 1500, {154, 99}, false, 250, 188},
        // Fitted 264 x 198 needs 7/8: 280 x 210 (6/8 would give 240 columns).
        {320, 240, {318, 198}, false, 280, 210},
        // Stored on its side: upright 320 x 240, the same 7/8.
        {240, 320, {318, 198}, true, 210, 280},
        // Smaller than the raster: full size.
        {100, 60, {318, 198}, false, 100, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const Bytes file = testing::encodeJpeg(quadrants(c.width, c.height), {});
        const LibraryDecodeResult d = decode(PictureFormat::Jpeg, file, c.raster, c.axesSwapped);
        // The file's own size is reported beside the reduced one, so a caller can still tell how
        // large the picture was.
        EXPECT_EQ(d.fileWidth, c.width);
        EXPECT_EQ(d.fileHeight, c.height);
        EXPECT_EQ(d.picture.width, c.decodedWidth);
        EXPECT_EQ(d.picture.height, c.decodedHeight);
        // With swapped axes the quadrants are still looked for where the file stores them: the
        // flag affects the choice of scale, and the decoder does not turn the picture.
        expectQuadrants(d, false, 4);
    }
}

TEST(JpegDecoder, CutDamagedAndOversizedFilesAreRefused) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = testing::encodeJpeg(quadrants(64, 48), {.progressive = progressive});
        for (std::size_t length :
             {std::size_t{4}, std::size_t{100}, file.size() / 2, file.size() - 2})
            EXPECT_EQ(decode(PictureFormat::Jpeg, cut(file, length)).failure.problem,
                      DecodeProblem::Truncated)
                << length;
    }
    // The baseline frame header: length, precision, height, width.
    const Bytes small = testing::encodeJpeg(quadrants(16, 16), {});
    auto withFrame = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        Bytes f = small;
        for (std::size_t i = 2; i + 8 < f.size(); ++i)
            if (f[i] == 0xFF && f[i + 1] == 0xC0) {
                std::copy(bytes.begin(), bytes.end(),
                          f.begin() + static_cast<std::ptrdiff_t>(i + at));
                break;
            }
        return f;
    };
    EXPECT_EQ(decode(PictureFormat::Jpeg, withFrame(4, {7})).failure.problem,
              DecodeProblem::Corrupt);
    // Kinds of JPEG that are not read, named as such: 12 bits per sample, and
    // the processes of other start-of-frame markers (lossless, hierarchical).
    EXPECT_EQ(decode(PictureFormat::Jpeg, withFrame(4, {12})).failure,
              (imports::DecodeFailure{DecodeProblem::UnsupportedPrecision, 12}));
    for (int marker : {0xC3, 0xC5, 0xCB})
        EXPECT_EQ(decode(PictureFormat::Jpeg, withFrame(1, {std::uint8_t(marker)})).failure,
                  (imports::DecodeFailure{DecodeProblem::UnsupportedProcess, marker}));
    EXPECT_EQ(decode(PictureFormat::Jpeg, withFrame(5, {0x4E, 0x20, 0x4E, 0x20})).failure,
              (imports::DecodeFailure{DecodeProblem::TooLarge, 20000, 20000}));
}

TEST(JpegDecoder, AProgressiveFileOfTooManyScansIsRefusedFromItsScans) {
    for (auto space : {testing::JpegSettings::Grey, testing::JpegSettings::YCbCr}) {
        SCOPED_TRACE(space);
        const Bytes file = testing::encodeJpeg(quadrants(64, 48), {space, true});
        // libjpeg's script: 6 scans for one component, 10 for three; up to
        // 1,000 in all are read.
        const int scans = space == testing::JpegSettings::Grey ? 6 : 10;
        const auto withScans = [&](int total) {
            return decode(PictureFormat::Jpeg, testing::withLastScanRepeated(file, total - scans));
        };
        const auto read = withScans(1000);
        EXPECT_FALSE(read.failure.failed()) << ::testing::PrintToString(read.failure);
        EXPECT_EQ(read.picture.width, 64);
        EXPECT_EQ(withScans(1001).failure,
                  (imports::DecodeFailure{DecodeProblem::TooManyScans, 1000}));
        const Bytes bomb = testing::withLastScanRepeated(file, 100000 - scans);
        // A stray byte before the repeats ends the count of the markers
        // before the decode; libjpeg skips it, and stops at the 1,001st scan.
        std::size_t lastScan = file.size() - 2;
        while (!(file[lastScan] == 0xFF && file[lastScan + 1] == 0xDA)) --lastScan;
        Bytes stray = bomb;
        stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(lastScan), 0x00);
        // The processor time of the two refusals, not the wall clock: a loaded
        // machine must not fail the test, and decoding all the scans takes
        // tens of seconds.
        const std::clock_t start = std::clock();
        EXPECT_EQ(decode(PictureFormat::Jpeg, bomb).failure.problem, DecodeProblem::TooManyScans);
        EXPECT_EQ(decode(PictureFormat::Jpeg, stray).failure,
                  (imports::DecodeFailure{DecodeProblem::TooManyScans, 1000}));
        EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
    }
}

TEST(JpegDecoder, DamagedEntropyCodedDataIsToldFromACutFile) {
    const Bytes file = testing::encodeJpeg(quadrants(64, 48), {});
    // The last scan's data, from its middle to its end, turned into a marker
    // (FF D0, a restart the file never announced) followed by zeros.
    Bytes damaged = file;
    std::size_t sos = damaged.size() - 2;
    while (!(damaged[sos] == 0xFF && damaged[sos + 1] == 0xDA)) --sos;
    const std::size_t middle = (sos + damaged.size()) / 2;
    damaged[middle] = 0xFF;
    damaged[middle + 1] = 0xD0;
    for (std::size_t i = middle + 2; i + 2 < damaged.size(); ++i) damaged[i] = 0;
    EXPECT_EQ(decode(PictureFormat::Jpeg, damaged).failure.problem,
              DecodeProblem::CompressedDataCorrupt);
}

TEST(GifDecoder, FirstFrameWithItsTransparencyOnTheScreen) {
    // Twenty rows give each of the four GIF interlacing passes several rows (0, 8, 16, then 4, 12,
    // and so on), so a wrong row order shows.
    const IndexedPicture still =
        pictureOf({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}, 9, 20);
    expectExact(decode(PictureFormat::Gif, testing::encodeGif(9, 20, {{0, 0, still}})), still);
    // Interlaced rows come back in order.
    expectExact(decode(PictureFormat::Gif, testing::encodeGif(9, 20, {{0, 0, still, -1, true}})),
                still);
    // The transparent index is white.
    IndexedPicture seeThrough = still;
    // Only the expected picture changes: the file is made from still with index 2 named
    // transparent, so its red pixels must come out as 255 and not 76.
    seeThrough.palette[2].alpha = 0;
    expectExact(decode(PictureFormat::Gif, testing::encodeGif(9, 20, {{0, 0, still, 2}})),
                seeThrough);

    // Of two frames only the first; a frame smaller than the screen leaves white around it.
    const IndexedPicture black{4, 3, {{0, 0, 0}, {255, 255, 255}}, [](int, int) { return 0; }};
    // Covers the whole screen, so if this second frame were drawn over the first or taken in its
    // place, the greys would be 76 instead of 0 and 255.
    const IndexedPicture red{10, 8, {{255, 0, 0}, {0, 0, 0}}, [](int, int) { return 0; }};
    const LibraryDecodeResult d =
        decode(PictureFormat::Gif, testing::encodeGif(10, 8, {{3, 2, black}, {0, 0, red}}));
    ASSERT_FALSE(d.failure.failed());
    ASSERT_EQ(d.picture.width, 10);
    ASSERT_EQ(d.picture.height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // The first frame is 4 x 3 at column 3, row 2, so it covers columns 3 to 6 and rows 2
            // to 4.
            const bool inFrame = x >= 3 && x < 7 && y >= 2 && y < 5;
            ASSERT_EQ(d.picture.at(x, y), inFrame ? 0 : 255) << x << "," << y;
        }
}

TEST(GifDecoder, CutEmptyAndOversizedFilesAreRefused) {
    const Bytes file = testing::encodeGif(9, 20, {{0, 0, pictureOf(Colours, 9, 20)}});
    // The header and screen descriptor take 13 bytes and the eight-colour palette 24 more: 8 cuts
    // in the descriptor and 20 in the palette. The last length loses the trailer and the bytes
    // just before it.
    for (std::size_t length : {std::size_t{8}, std::size_t{20}, file.size() / 2, file.size() - 3})
        EXPECT_EQ(decode(PictureFormat::Gif, cut(file, length)).failure.problem,
                  DecodeProblem::Truncated)
            << length;
    // The header, the screen and its palette, then the trailer: no frame.
    Bytes empty = cut(file, 13 + 3 * 8);
    // 0x3B is the GIF trailer, so the file is complete and properly ended; the answer must be
    // NoPixels and not Truncated.
    empty.push_back(0x3B);
    EXPECT_EQ(decode(PictureFormat::Gif, empty).failure.problem, DecodeProblem::NoPixels);
    Bytes huge = file;
    // Bytes 6 to 9 hold the width and height of the screen. The frame stays 9 x 20, so the limit
    // applies to the screen and not to the frame alone.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // a screen of 65,535 x 65,535
    EXPECT_EQ(decode(PictureFormat::Gif, huge).failure,
              (imports::DecodeFailure{DecodeProblem::TooLarge, 65535, 65535}));
}

TEST(WebpDecoder, LosslessLossyAlphaAndAnimation) {
    // Lossless WebP must bring back every pixel, so it is compared exactly; the lossy files
    // further down use the quadrants with a tolerance.
    IndexedPicture p = pictureOf(Colours, 12, 9);
    expectExact(decode(PictureFormat::WebP, testing::encodeWebp(colourPictureOf(p), true, false)),
                p);
    // Entry 3 is made transparent only after the file without alpha has been checked; from here on
    // its pixels are expected white.
    p.palette[3].alpha = 0;
    expectExact(decode(PictureFormat::WebP, testing::encodeWebp(colourPictureOf(p), true, true)),
                p);
    // The quadrants are opaque, so storing an alpha channel with them must not change the expected
    // greys.
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "lossy with alpha" : "lossy");
        const Bytes file = testing::encodeWebp(quadrants(64, 48), false, alpha);
        EXPECT_EQ(imports::recogniseFormat(file), PictureFormat::WebP);
        expectQuadrants(decode(PictureFormat::WebP, file), false, 4);
    }
    // Two frames: the first one is the picture.
    const IndexedPicture first = pictureOf(Colours, 12, 9);
    // Blue all over (luma 29), so the exact comparison with the first frame fails if the second is
    // shown or drawn over it.
    const IndexedPicture second{12, 9, {{0, 0, 255}}, [](int, int) { return 0; }};
    expectExact(decode(PictureFormat::WebP, testing::encodeAnimatedWebp(
                                                {colourPictureOf(first), colourPictureOf(second)})),
                first);
}

// A noisy picture (every pixel its own colour and alpha), so that the lossy
// decode keeps detail in every row and column.
testing::ColourPicture noise(int width, int height) {
    return {width, height, [](int x, int y) {
                const auto h = static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u;
                return Rgba{static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
                            static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h)};
            }};
}

// libjpeg's own decode of the whole file in one buffer, grey, at M/8.
std::vector<std::uint8_t> libjpegGrey(const Bytes& file, unsigned eighths) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.scale_num = eighths;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> grey(std::size_t{cinfo.output_width} * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = grey.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return grey;
}

// Files of many 64 KiB stretches: every grey is libjpeg's own from the whole
// file at once, the reader is told how far the file is read as it goes, and a
// file cut after several stretches is still told as cut.
TEST(JpegDecoder, ALargeFileIsReadAStretchAtATime) {
    struct Progress final : imports::FileReadProgress {
        std::vector<std::uint64_t> told;
        void readUpTo(std::uint64_t offset) override { told.push_back(offset); }
    };
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = testing::encodeJpeg(noise(640, 480), {.progressive = progressive});
        ASSERT_GT(file.size(), 4u * 65536);
        for (const auto& [raster, eighths] :
             std::vector<std::pair<RasterSize, unsigned>>{{{640, 480}, 8}, {{154, 99}, 2}}) {
            Progress progress;
            LibraryCodecs codecs;
            const LibraryDecodeResult d =
                codecs.decode({PictureFormat::Jpeg, file, raster, false, 255, &progress});
            ASSERT_FALSE(d.failure.failed()) << static_cast<int>(d.failure.problem);
            EXPECT_EQ(d.picture.grey, libjpegGrey(file, eighths)) << eighths;
            // Told as the scans are counted, then again as libjpeg reads.
            ASSERT_GE(progress.told.size(), 2 * (file.size() / 65536 - 1));
            for (std::uint64_t offset : progress.told) EXPECT_LE(offset, file.size());
            EXPECT_GE(progress.told.back(), file.size() - 65536);
        }
        for (std::size_t length : {std::size_t{3 * 65536 + 17}, file.size() - 2})
            EXPECT_EQ(decode(PictureFormat::Jpeg, cut(file, length)).failure.problem,
                      DecodeProblem::Truncated)
                << length;
    }
}

TEST(WebpDecoder, GreysAreThoseOfLibwebpsOwnColourDecode) {
    // The colour rows become grey in the bytes libwebp decoded them into:
    // widths on both sides of the 16-pixel blocks, a single row and column.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {1, 1}, {1, 9}, {15, 2}, {16, 3}, {17, 5}, {33, 17}, {64, 1}, {97, 31}}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << width << " x " << height << (alpha ? " alpha" : ""));
            const Bytes file = testing::encodeWebp(noise(width, height), false, alpha);
            int w = 0, h = 0;
            std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
            ASSERT_NE(rgba, nullptr);
            const LibraryDecodeResult d = decode(PictureFormat::WebP, file);
            ASSERT_FALSE(d.failure.failed());
            ASSERT_EQ(d.picture.width, w);
            ASSERT_EQ(d.picture.height, h);
            ASSERT_EQ(d.picture.grey.size(),
                      static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* p = rgba + 4 * (y * w + x);
                    ASSERT_EQ(d.picture.at(x, y),
                              imports::greyOnWhite(p[0], p[1], p[2], alpha ? p[3] : 255))
                        << x << "," << y;
                }
            WebPFree(rgba);
        }
    }
}

TEST(WebpDecoder, TheGreyOfEveryColourIsItsLuma) {
    // Every one of the 2^24 colours once, in one row.
    constexpr std::size_t Colours = std::size_t{1} << 24;
    std::vector<std::uint8_t> rgb(3 * Colours), grey(Colours);
    for (std::size_t c = 0; c < Colours; ++c) {
        rgb[3 * c] = static_cast<std::uint8_t>(c >> 16);
        rgb[3 * c + 1] = static_cast<std::uint8_t>(c >> 8);
        rgb[3 * c + 2] = static_cast<std::uint8_t>(c);
    }
    greyOfRgb(rgb.data(), grey.data(), Colours);
    for (std::size_t c = 0; c < Colours; ++c)
        ASSERT_EQ(grey[c], imports::lumaOf(rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2])) << c;

    // In place, row after row, the grey rows packed at the start as the
    // decoder leaves them: every width up to three blocks and a few more.
    for (std::size_t width = 1; width <= 50; ++width) {
        constexpr std::size_t Rows = 3;
        std::vector<std::uint8_t> bytes(
            rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * width * Rows));
        for (std::size_t y = 0; y < Rows; ++y)
            greyOfRgb(bytes.data() + 3 * width * y, bytes.data() + width * y, width);
        for (std::size_t i = 0; i < width * Rows; ++i)
            ASSERT_EQ(bytes[i], grey[i]) << width << ": " << i;
    }
}

TEST(WebpDecoder, CutDamagedAndOversizedFilesAreRefused) {
    for (bool lossless : {false, true}) {
        const Bytes file = testing::encodeWebp(quadrants(64, 48), lossless, false);
        // The RIFF header alone takes 12 bytes, and 24 ends four bytes into the data of the first
        // chunk, just after its 8-byte chunk header.
        for (std::size_t length :
             {std::size_t{12}, std::size_t{24}, file.size() / 2, file.size() - 2})
            EXPECT_EQ(decode(PictureFormat::WebP, cut(file, length)).failure.problem,
                      DecodeProblem::Truncated)
                << (lossless ? "lossless " : "lossy ") << length;
    }
    // For an animation only the refusal is required, not which problem is reported.
    const Bytes animation = testing::encodeAnimatedWebp({quadrants(16, 16), quadrants(16, 16)});
    EXPECT_TRUE(
        decode(PictureFormat::WebP, cut(animation, animation.size() - 10)).failure.failed());
    // A lossless header of 16,384 x 16,384: signature 0x2F, then 14 bits of
    // width - 1, 14 of height - 1, alpha, version.
    Bytes huge = {'R',  'I', 'F', 'F', 26, 0, 0, 0, 'W',  'E',  'B',  'P',
                  'V',  'P', '8', 'L', 14, 0, 0, 0, 0x2F, 0xFF, 0xFF, 0xFF,
                  0x0F, 0,   0,   0,   0,  0, 0, 0, 0,    0};
    // The 28 one bits after the signature are two fields of 14, each 16383, which is the side less
    // 1. The rest is zeros and the lengths in the file are consistent, so nothing but the size
    // gives a reason to answer TooLarge.
    EXPECT_EQ(decode(PictureFormat::WebP, huge).failure,
              (imports::DecodeFailure{DecodeProblem::TooLarge, 16384, 16384}));
}

TEST(LibraryDecoders, SayNothingOnTheTerminal) {
    // Files that make libraries warn or fail by default, each with its own messages.
    const Bytes jpeg = testing::encodeJpeg(quadrants(64, 48), {});
    Bytes extraneous = jpeg;
    // Put just before the two-byte end marker, so the picture itself is complete and the library
    // has only something to warn about.
    extraneous.insert(extraneous.end() - 2, {0x12, 0x34});  // bytes before the end marker
    const Bytes png = testing::encodePng(pictureOf(Colours, 40, 30), {2, 8});
    Bytes badCrc = png;
    // The signature and the IHDR chunk end at byte 32, so byte 40 is the last letter of the next
    // chunk's type. The CRC covers the type too and no longer matches.
    badCrc[40] ^= 1;
    const struct {
        PictureFormat format;
        Bytes file;
    } cases[] = {
        {PictureFormat::Jpeg, cut(jpeg, jpeg.size() / 2)},
        {PictureFormat::Jpeg, extraneous},
        {PictureFormat::Png, badCrc},
        {PictureFormat::Png, cut(png, png.size() - 20)},
        {PictureFormat::Gif,
         cut(testing::encodeGif(9, 20, {{0, 0, pictureOf(Colours, 9, 20)}}), 40)},
        {PictureFormat::WebP, cut(testing::encodeWebp(quadrants(64, 48), false, false), 60)},
    };
    // Both streams are captured around each single decode, so output is blamed on the file that
    // caused it. The capture also catches what C libraries write directly to the terminal. Whether
    // the file is refused does not matter here; only silence is tested.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        (void)decode(c.format, c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
}  // namespace pixmar::codecs

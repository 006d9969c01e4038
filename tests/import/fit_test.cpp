// The fit into the output raster (sizes, proportions, white bands, averages
// in linear light) and the turning of pictures upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SrgbDecode.h"
#include "import/Orientation.h"
#include "import/PictureFit.h"
#include "import/SrgbTables.h"

namespace pixmar::imports {
namespace {

GreyPicture pictureOf(int width, int height, const std::function<std::uint8_t(int, int)>& grey) {
    GreyPicture p = whitePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.grey[static_cast<std::size_t>(y * width + x)] = grey(x, y);
    return p;
}

// The smallest rectangle holding every pixel darker than mid-grey.
struct Extent {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Extent darkExtent(const Raster& r) {
    Extent e;
    for (int y = 0; y < r.size.height; ++y)
        for (int x = 0; x < r.size.width; ++x)
            if (r.at(x, y) < 128) {
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
                e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
            }
    return e;
}

TEST(PictureFit, SrgbTablesHoldTheTransferFunctionExactly) {
    // Written once by tools/make-srgb-tables; any other value would change
    // every fitted picture's levels somewhere.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(SrgbLinear[static_cast<std::size_t>(i)], tools::srgbDecode(tools::srgbCode(i)))
            << i;
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(SrgbBoundaries[static_cast<std::size_t>(i)],
                  tools::srgbDecode(tools::srgbHalfway(i)))
            << i;
    // Code 255 is full light; the first boundary lies on the straight part.
    EXPECT_EQ(SrgbLinear[255], 1.0);
    EXPECT_EQ(SrgbBoundaries[0], 0.5 / 255.0 / 12.92);
}

TEST(PictureFit, TheCodeOfLinearLightIsTheNearestCodeEverywhere) {
    // The nearest code is the count of the boundaries at or below the light.
    auto nearest = [](double linear) {
        return static_cast<int>(
            std::upper_bound(SrgbBoundaries.begin(), SrgbBoundaries.end(), linear) -
            SrgbBoundaries.begin());
    };
    std::vector<double> lights = {0.0, 1.0, 1.5, -0.0};
    // Each boundary, and the lights on either side of it.
    for (double b : SrgbBoundaries)
        lights.insert(lights.end(), {b, std::nextafter(b, 0.0), std::nextafter(b, 2.0)});
    // The start and the end of each step of the table.
    for (int i = 0; i <= SrgbCodeSteps; ++i) {
        const double start = static_cast<double>(i) / SrgbCodeSteps;
        if (i < SrgbCodeSteps) {
            EXPECT_EQ(SrgbCodeOfStep[std::size_t(i)], nearest(start)) << i;
        }
        lights.insert(lights.end(), {start, std::nextafter(start, 0.0)});
    }
    // And a fine sweep of the whole range.
    for (int i = 0; i <= 1 << 20; ++i) lights.push_back(static_cast<double>(i) / (1 << 20));
    for (double linear : lights) ASSERT_EQ(codedOf(linear), nearest(linear)) << linear;
    // Every code's own light gives the code back.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(codedOf(SrgbLinear[std::size_t(i)]), i);
}

TEST(PictureFit, RasterOfEachScheme) {
    EXPECT_EQ(rasterSizeOf(1), (RasterSize{77, 66}));
    EXPECT_EQ(rasterSizeOf(2), (RasterSize{154, 66}));
    EXPECT_EQ(rasterSizeOf(3), (RasterSize{154, 99}));
    EXPECT_EQ(rasterSizeOf(4), (RasterSize{318, 198}));
}

TEST(PictureFit, FittedSizeKeepsTheProportions) {
    struct Case {
        std::uint64_t width, height;
        RasterSize raster, fitted;
    } cases[] = {
        {640, 480, {154, 99}, {132, 99}},      // 640 x 99 / 480 = 132
        {4000, 3000, {318, 198}, {264, 198}},  // 4000 x 198 / 3000 = 264
        {320, 200, {154, 99}, {154, 96}},      // 200 x 154 / 320 = 96.25
        {400, 100, {154, 99}, {154, 39}},      // 38.5, rounded up
        {131, 64, {77, 66}, {77, 38}},         // 37.6
        {154, 99, {154, 99}, {154, 99}},
        {1, 1000, {77, 66}, {1, 66}},  // never narrower than one pixel
        {100000000, 1, {318, 198}, {318, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(fittedSize(c.width, c.height, c.raster), c.fitted);
    }
}

TEST(PictureFit, AveragesAreTakenInLinearLight) {
    // Black and white in equal parts: half the light, sRGB code 187.5 + a little, 188.
    const GreyPicture checks = pictureOf(2, 2, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    EXPECT_EQ(fitPicture(checks, {1, 1}).grey, std::vector<std::uint8_t>{188});
    // Every flat grey comes back as itself, whatever the scale.
    for (int g : {0, 1, 17, 128, 200, 254, 255}) {
        const auto flat = pictureOf(37, 23, [g](int, int) { return static_cast<std::uint8_t>(g); });
        for (RasterSize size : {RasterSize{7, 5}, RasterSize{100, 62}}) {
            const Raster r = fitPicture(flat, size);
            const RasterSize fitted = fittedSize(37, 23, size);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const int left = (size.width - fitted.width) / 2;
                    const int top = (size.height - fitted.height) / 2;
                    const bool inside =
                        x >= left && x < left + fitted.width && y >= top && y < top + fitted.height;
                    ASSERT_EQ(r.at(x, y), inside ? g : 255) << g << " at " << x << "," << y;
                }
        }
    }
    // Exact halves: a 2:1 reduction of black | white columns keeps them apart.
    const auto halves = pictureOf(308, 198, [](int x, int) { return x < 154 ? 0 : 255; });
    const Raster r = fitPicture(halves, {154, 99});
    for (int x = 0; x < 154; ++x) EXPECT_EQ(r.at(x, 50), x < 77 ? 0 : 255) << x;
}

TEST(PictureFit, ADiscComesOutRoundInEveryScheme) {
    // A black disc filling a square picture.
    const int side = 300;
    const auto disc = pictureOf(side, side, [](int x, int y) {
        const double dx = x + 0.5 - 150, dy = y + 0.5 - 150;
        return dx * dx + dy * dy <= 140.0 * 140.0 ? 0 : 255;
    });
    for (int scheme = 1; scheme <= 4; ++scheme) {
        SCOPED_TRACE(scheme);
        const RasterSize size = rasterSizeOf(scheme);
        const Raster r = fitPicture(disc, size);
        const Extent e = darkExtent(r);
        EXPECT_LE(std::abs(e.width() - e.height()), 1);
        EXPECT_NEAR(e.height(), size.height * 280.0 / 300, 1.5);
        // Centred: the white bands on either side differ by one pixel at most.
        EXPECT_LE(std::abs(e.left - (size.width - 1 - e.right)), 1);
        EXPECT_LE(std::abs(e.top - (size.height - 1 - e.bottom)), 1);
    }
}

TEST(PictureFit, WideAndTallPicturesAreCentredBetweenWhiteBands) {
    // Black pictures: what is not the picture is the band.
    struct Case {
        int width, height;
        RasterSize size;
        int left, top, fittedWidth, fittedHeight;
    } cases[] = {
        {400, 100, {154, 99}, 0, 30, 154, 39},   // bands of 30 rows above and below
        {100, 400, {154, 99}, 64, 0, 25, 99},    // 24.75 columns: 25, bands of 64 and 65
        {131, 64, {318, 198}, 0, 21, 318, 155},  // 155.4 rows: bands of 21 and 22
        {50, 500, {77, 66}, 35, 0, 7, 66},       // 6.6 columns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const Raster r =
            fitPicture(pictureOf(c.width, c.height, [](int, int) { return 0; }), c.size);
        const Extent e = darkExtent(r);
        EXPECT_EQ(e.left, c.left);
        EXPECT_EQ(e.top, c.top);
        EXPECT_EQ(e.width(), c.fittedWidth);
        EXPECT_EQ(e.height(), c.fittedHeight);
        int white = 0;
        for (std::uint8_t g : r.grey) white += g == 255;
        EXPECT_EQ(white, c.size.width * c.size.height - c.fittedWidth * c.fittedHeight);
    }
}

TEST(PictureFit, SmallPicturesAreEnlargedWhole) {
    // Two pixels, black then white, fill 154 x 77: 77 columns each.
    const Raster r = fitPicture(pictureOf(2, 1, [](int x, int) { return x ? 255 : 0; }), {154, 99});
    const Extent e = darkExtent(r);
    EXPECT_EQ(e.left, 0);
    EXPECT_EQ(e.right, 76);
    EXPECT_EQ(e.top, 11);
    EXPECT_EQ(e.height(), 77);
}

TEST(PictureFit, EachRasterPixelIsTheAverageOfThePicturePixelsItCovers) {
    // Noise, so that a pixel given another's sums, or part of them, shows. The
    // average worked out pixel by pixel from the overlaps of the two grids, in
    // long double; the fit's own order of sums may round the last bit apart,
    // so a code one off is let through where the average lies on a boundary.
    std::uint32_t seed = 12345;
    auto noise = [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    struct Case {
        int width, height;
        RasterSize size;
    } cases[] = {
        {640, 480, {154, 99}},  // reduced, two output rows a picture row at most
        {5, 3, {77, 66}},       // enlarged: many output rows a picture row
        {1, 7, {318, 198}},    {300, 2, {154, 66}},
        {157, 101, {154, 99}}, {154, 99, {154, 99}},  // one for one
        {131, 64, {131, 64}},  {1000, 9, {131, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const GreyPicture picture = pictureOf(c.width, c.height, noise);
        const Raster r = fitPicture(picture, c.size);
        const RasterSize fitted = fittedSize(static_cast<std::uint64_t>(c.width),
                                             static_cast<std::uint64_t>(c.height), c.size);
        const int left = (c.size.width - fitted.width) / 2;
        const int top = (c.size.height - fitted.height) / 2;
        // Overlap of output pixel o and picture pixel i, in 1/outputs of a picture pixel.
        auto overlap = [](long long o, long long i, long long outputs, long long inputs) {
            return std::max(0LL, std::min((o + 1) * inputs, (i + 1) * outputs) -
                                     std::max(o * inputs, i * outputs));
        };
        int apart = 0;
        for (int y = 0; y < fitted.height; ++y)
            for (int x = 0; x < fitted.width; ++x) {
                long double sum = 0;
                for (int py = 0; py < c.height; ++py) {
                    const long long wy = overlap(y, py, fitted.height, c.height);
                    if (wy == 0) continue;
                    for (int px = 0; px < c.width; ++px)
                        if (const long long wx = overlap(x, px, fitted.width, c.width))
                            sum += static_cast<long double>(wx * wy) *
                                   static_cast<long double>(linearOf(picture.at(px, py)));
                }
                const int expected = codedOf(
                    static_cast<double>(sum / (static_cast<long double>(c.width) * c.height)));
                const int got = r.at(left + x, top + y);
                ASSERT_LE(std::abs(got - expected), 1) << x << "," << y;
                apart += got != expected;
            }
        EXPECT_LE(apart, fitted.width * fitted.height / 1000) << "codes one off";
    }
}

TEST(PictureFit, PictureRowsAreSummedTopRowFirst) {
    // An 8 x 8 block of codes 0, 1, 2, 4 and 8 (whose linear light is 1, 2, 4
    // and 8 times that of code 1) in a 1221 x 256 picture fitted into 154 x 32
    // pixels of scheme 2: 8 picture rows to a raster row, 7 whole columns and
    // most of an eighth to a raster column. The block's mean is exactly the
    // boundary between codes 3 and 4, so the code is that of the rounding of
    // the sums: summed in this order, 4; with the rows upside down, the same
    // pixels and shares give 3. A fit that summed in another order, or
    // exactly (in whole numbers, say), would give the same code to both.
    const std::uint8_t block[8][8] = {{4, 8, 1, 8, 2, 8, 1, 1}, {8, 2, 1, 0, 2, 4, 0, 0},
                                      {4, 8, 1, 1, 8, 2, 1, 8}, {1, 2, 8, 1, 4, 0, 8, 1},
                                      {8, 4, 4, 2, 8, 2, 0, 8}, {4, 8, 2, 0, 2, 2, 0, 8},
                                      {2, 8, 2, 0, 1, 2, 2, 8}, {2, 4, 4, 2, 0, 2, 8, 8}};
    ASSERT_EQ(SrgbBoundaries[3], 3.5 * SrgbLinear[1]);
    for (const bool upsideDown : {false, true}) {
        SCOPED_TRACE(upsideDown ? "upside down" : "upright");
        GreyPicture picture = whitePicture(1221, 256, 0);
        const int top = upsideDown ? 256 - 168 : 160;  // raster row 11 or 20
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                picture.grey[static_cast<std::size_t>((top + y) * 1221 + x)] =
                    block[upsideDown ? 7 - y : y][x];
        const Raster raster = fitPicture(picture, rasterSizeOf(2));
        ASSERT_EQ(fittedSize(1221, 256, rasterSizeOf(2)), (RasterSize{154, 32}));
        EXPECT_EQ(raster.at(0, 17 + top / 8), upsideDown ? 3 : 4);
    }
}

// A JPEG start with one APP1 segment holding `tiff`, and a scan.
std::vector<std::uint8_t> jpegWithExif(const std::vector<std::uint8_t>& tiff,
                                       bool exifName = true) {
    std::vector<std::uint8_t> f = {0xFF, 0xD8};
    // An APP0 segment first, as cameras and tools write it.
    f.insert(f.end(), {0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0});
    std::vector<std::uint8_t> payload;
    if (exifName) payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    const std::size_t length = payload.size() + 2;
    f.insert(f.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(length)});
    f.insert(f.end(), payload.begin(), payload.end());
    f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34});
    return f;
}

// TIFF with one directory of two entries, the orientation second.
std::vector<std::uint8_t> tiff(bool little, std::uint16_t orientation, std::uint16_t type = 3) {
    auto u16 = [little](std::uint32_t v) -> std::vector<std::uint8_t> {
        std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(v),
                                       static_cast<std::uint8_t>(v >> 8)};
        if (!little) std::swap(b[0], b[1]);
        return b;
    };
    auto u32 = [&](std::uint32_t v) {
        auto lo = u16(v & 0xFFFF), hi = u16(v >> 16);
        std::vector<std::uint8_t> b = little ? lo : hi;
        auto second = little ? hi : lo;
        b.insert(b.end(), second.begin(), second.end());
        return b;
    };
    std::vector<std::uint8_t> t = {static_cast<std::uint8_t>(little ? 'I' : 'M'),
                                   static_cast<std::uint8_t>(little ? 'I' : 'M')};
    auto add = [&](const std::vector<std::uint8_t>& b) { t.insert(t.end(), b.begin(), b.end()); };
    add(u16(42));
    add(u32(8));
    add(u16(2));
    add(u16(0x010F)), add(u16(2)), add(u32(4)), add(u32(0));  // Make, elsewhere
    add(u16(0x0112)), add(u16(type)), add(u32(1)), add(u16(orientation)), add(u16(0));
    add(u32(0));
    return t;
}

TEST(Orientation, ReadFromTheExifSegment) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        int orientation;
    } cases[] = {
        {"little-endian 6", jpegWithExif(tiff(true, 6)), 6},
        {"big-endian 8", jpegWithExif(tiff(false, 8)), 8},
        {"big-endian 3", jpegWithExif(tiff(false, 3)), 3},
        {"out of range", jpegWithExif(tiff(true, 9)), 1},
        {"not a SHORT", jpegWithExif(tiff(true, 6, 4)), 1},
        {"an APP1 that is not Exif", jpegWithExif(tiff(true, 6), false), 1},
        {"no segment", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, 1},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jpegOrientation(c.file), c.orientation);
    }
    // Cut anywhere, the segment gives no orientation and no read past the end.
    const auto whole = jpegWithExif(tiff(true, 6));
    for (std::size_t n = 0; n + 6 < whole.size(); ++n) {
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(jpegOrientation(cut), 1) << n;
    }
}

TEST(Orientation, EachValueTurnsThePictureUpright) {
    // Stored 3 x 2, pixel (x, y) = 10 y + x; where do stored (0, 0) and (2, 0) end up?
    const GreyPicture stored =
        pictureOf(3, 2, [](int x, int y) { return static_cast<std::uint8_t>(10 * y + x); });
    struct Case {
        int orientation;
        int width, height;
        std::vector<std::uint8_t> upright;  // rows from the top
    } cases[] = {
        {1, 3, 2, {0, 1, 2, 10, 11, 12}},
        {2, 3, 2, {2, 1, 0, 12, 11, 10}},
        {3, 3, 2, {12, 11, 10, 2, 1, 0}},
        {4, 3, 2, {10, 11, 12, 0, 1, 2}},
        {5, 2, 3, {0, 10, 1, 11, 2, 12}},
        {6, 2, 3, {10, 0, 11, 1, 12, 2}},  // a quarter turn clockwise: stored top row on the right
        {7, 2, 3, {12, 2, 11, 1, 10, 0}},
        {8, 2, 3, {2, 12, 1, 11, 0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const GreyPicture p = orientPicture(stored, c.orientation);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.grey, c.upright);
        EXPECT_EQ(swapsAxes(c.orientation), c.width == 2);
    }
}

}  // namespace
}  // namespace pixmar::imports

// The sixel images of the page, read back by a decoder of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/terminal/PixelRenderer.h"
#include "backends/terminal/SixelImage.h"
#include "support/PatternedCanvas.h"

namespace {

using pixmar::platform::Canvas;
using pixmar::platform::SixelEncoder;

// What a terminal would make of one sixel image: the register of every
// pixel drawn (-1 where none is) and the registers' colours in percent.
struct Decoded {
    int width = 0, height = 0;  // from the raster attributes
    std::vector<int> pixels;    // width * height
    std::map<int, std::array<int, 3>> registers;
    std::string error;
};

Decoded decodeSixel(const std::string& s) {
    Decoded d;
    std::size_t i = 0;
    auto number = [&] {
        int n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
        return n;
    };
    if (s.rfind("\x1bP", 0) != 0) return d.error = "no DCS", d;
    i = 2;
    while (i < s.size() && s[i] != 'q') ++i;
    ++i;
    if (i >= s.size() || s[i] != '"') return d.error = "no raster attributes", d;
    ++i;
    const int pan = number();
    ++i;
    const int pad = number();
    ++i;
    d.width = number();
    ++i;
    d.height = number();
    if (pan != 1 || pad != 1) return d.error = "pixels not square", d;
    d.pixels.assign(static_cast<std::size_t>(d.width * d.height), -1);
    int x = 0, band = 0, colour = 0;
    auto draw = [&](char c, int count) {
        const int bits = c - 63;
        for (int k = 0; k < count; ++k, ++x)
            for (int b = 0; b < 6; ++b)
                if ((bits >> b & 1) != 0) {
                    const int y = band * 6 + b;
                    if (x >= d.width || y >= d.height) {
                        d.error = "pixel outside the raster";
                        continue;
                    }
                    d.pixels[static_cast<std::size_t>(y * d.width + x)] = colour;
                }
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\x1b') return s.compare(i, 2, "\x1b\\") == 0 ? d : (d.error = "bad end", d);
        ++i;
        if (c == '#') {
            colour = number();
            if (i < s.size() && s[i] == ';') {
                ++i;
                if (number() != 2) return d.error = "not RGB", d;
                std::array<int, 3> rgb{};
                for (int& v : rgb) {
                    ++i;
                    v = number();
                }
                d.registers[colour] = rgb;
            }
        } else if (c == '!') {
            const int count = number();
            draw(s[i++], count);
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else if (c >= 63 && c <= 126) {
            draw(c, 1);
        } else {
            return d.error = std::string("unexpected byte ") + std::to_string(c), d;
        }
    }
    d.error = "no end";
    return d;
}

using pixmar::testing::patternedCanvas;

TEST(SixelImage, DecodesToThePageAtItsScaleWithItsOwnColours) {
    const auto canvas = patternedCanvas();
    SixelEncoder encoder;
    struct Case {
        int scale, top, bottom;
    } cases[] = {{1, 0, 200}, {2, 0, 400}, {3, 0, 600}, {2, 96, 132}, {3, 18, 23}, {4, 792, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.top));
        std::string out;
        encoder.encode(*canvas, c.scale, c.top, c.bottom, out);
        const Decoded d = decodeSixel(out);
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.width, 320 * c.scale);
        ASSERT_EQ(d.height, c.bottom - c.top);
        std::size_t wrong = 0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                if (d.pixels[static_cast<std::size_t>(y * d.width + x)] !=
                    canvas->getPixel(x / c.scale, (c.top + y) / c.scale))
                    ++wrong;
        EXPECT_EQ(wrong, 0u);
        for (const auto& [reg, rgb] : d.registers) {
            const auto p = canvas->palette[static_cast<std::size_t>(reg)];
            EXPECT_EQ(rgb, (std::array<int, 3>{pixmar::platform::sixelPercent(p.red),
                                               pixmar::platform::sixelPercent(p.green),
                                               pixmar::platform::sixelPercent(p.blue)}));
        }
    }
}

// Every 6-bit level has a percent of its own, and a terminal that turns the
// percent back into 8 bits, rounding, lands within one step of the level's
// 8-bit value.
TEST(SixelImage, EveryLevelKeepsAPercentOfItsOwn) {
    int previous = -1;
    for (int v = 0; v < 64; ++v) {
        const int p = pixmar::platform::sixelPercent(static_cast<std::uint8_t>(v));
        EXPECT_GT(p, previous);
        previous = p;
        const int back = (p * 255 + 50) / 100;
        EXPECT_LE(std::abs(back - pixmar::platform::scale6To8(static_cast<std::uint8_t>(v))), 2)
            << v;
    }
    EXPECT_EQ(pixmar::platform::sixelPercent(63), 100);
    EXPECT_EQ(pixmar::platform::sixelPercent(0), 0);
}

// The largest whole scale above the question's two rows, centred across;
// a terminal too small for the page at scale 1 is left to half blocks.
TEST(SixelLayout, TheLargestWholeScaleAboveTheQuestion) {
    using pixmar::platform::fitPixelPicture;
    using pixmar::platform::pixelPageFits;
    struct Case {
        int columns, rows, cellWidth, cellHeight;
        int scale, column, row, cellRows;
    } cases[] = {
        // 720 x 494 free: scale 2; 640 / 6 = 107 columns from column 6, 400 / 13 = 31 rows.
        {120, 40, 6, 13, 2, 6, 3, 31},
        // 880 x 578 (cells of 8 x 17): scale 2; 80 columns from 15; 24 rows from 5.
        {110, 36, 8, 17, 2, 15, 5, 24},
        // 1920 x 1160: scale 5.
        {240, 60, 8, 20, 5, 20, 4, 50},
    };
    for (const Case& c : cases) {
        const auto got = fitPixelPicture(c.columns, c.rows, c.cellWidth, c.cellHeight);
        EXPECT_EQ(got.scale, c.scale) << c.columns;
        EXPECT_EQ(got.column, c.column) << c.columns;
        EXPECT_EQ(got.row, c.row) << c.columns;
        EXPECT_EQ(got.cellRows, c.cellRows) << c.columns;
        EXPECT_TRUE(pixelPageFits(c.columns, c.rows, c.cellWidth, c.cellHeight));
    }
    EXPECT_TRUE(pixelPageFits(40, 18, 8, 16));   // 320 x 256 free
    EXPECT_FALSE(pixelPageFits(39, 40, 8, 16));  // 312 wide
    EXPECT_FALSE(pixelPageFits(80, 14, 8, 16));  // 12 rows: 192 high
}

}  // namespace

/*
 * Checks the font's glyphs by their lit pixels alone, with no stored reference images. One test
 * sweeps the 256 codes against a table of blank and drawn ranges, one looks for duplicates among
 * the visible ASCII glyphs, and one checks the density and layout of the shade blocks.
 */
#include "platform/Font8x8.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>

namespace {

using pixmar::platform::Glyph;
using pixmar::platform::glyphFor;

int pixelCount(const Glyph& glyph) {
    int count = 0;
    for (std::uint8_t row : glyph) count += std::popcount(row);
    return count;
}

bool pixelOn(const Glyph& glyph, unsigned x, unsigned y) {
    // Bit 7 is the leftmost pixel, so a row of 0x80 lights only x = 0. x must stay within 0 to 7:
    // at 8 the unsigned 7 - x wraps to a huge shift count.
    return ((glyph[y] >> (7 - x)) & 1u) != 0;
}

const Glyph& glyphAt(unsigned code) { return glyphFor(static_cast<std::uint8_t>(code)); }

// The ranges of the 256 codes and whether each one is drawn.
struct CodeRange {
    unsigned first;
    unsigned last;
    bool drawn;
};

constexpr CodeRange Ranges[] = {
    {0, 31, false},     // control codes
    {32, 32, false},    // space
    {33, 126, true},    // visible ASCII
    {127, 175, false},  // DEL and the upper half below the shades
    {176, 178, true},   // shade blocks
    {179, 255, false},  // rest of the upper half
};

TEST(Font8x8, EveryCodeIsBlankOrDrawnAsExpected) {
    unsigned next = 0;
    for (const CodeRange& range : Ranges) {
        // Stops at the first gap or overlap: after {33, 126} the next range must start at 127.
        ASSERT_EQ(range.first, next) << "ranges must cover 0..255 in order";
        for (unsigned code = range.first; code <= range.last; ++code) {
            const int pixels = pixelCount(glyphAt(code));
            if (range.drawn) {
                EXPECT_GT(pixels, 0) << "code " << code << " is empty";
            } else {
                EXPECT_EQ(pixels, 0) << "code " << code << " should be blank";
            }
        }
        next = range.last + 1;
    }
    // Catches a table that ends before code 255.
    EXPECT_EQ(next, 256u);
}

TEST(Font8x8, VisibleAsciiGlyphsAreAllDifferent) {
    std::map<Glyph, unsigned> firstCodeFor;
    for (unsigned code = 33; code <= 126; ++code) {
        // A duplicate glyph is not inserted, so it->second still holds the earlier code for the
        // message.
        const auto [it, inserted] = firstCodeFor.emplace(glyphAt(code), code);
        EXPECT_TRUE(inserted) << "'" << static_cast<char>(code) << "' looks the same as '"
                              << static_cast<char>(it->second) << "'";
    }
}

TEST(Font8x8, ShadesGetDarkerAndMediumIsACheckerboard) {
    const int light = pixelCount(glyphAt(176));
    const int medium = pixelCount(glyphAt(177));
    const int dark = pixelCount(glyphAt(178));
    EXPECT_LT(light, medium);
    EXPECT_LT(medium, dark);
    // Half of the 64 pixels; stripes would pass this too, hence the neighbour checks below.
    EXPECT_EQ(medium, 32);

    // In a checkerboard every pixel differs from its right and lower neighbours.
    const Glyph& checker = glyphAt(177);
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 8; ++x) {
            if (x < 7) {
                EXPECT_NE(pixelOn(checker, x, y), pixelOn(checker, x + 1, y)) << "row " << y;
            }
            if (y < 7) {
                EXPECT_NE(pixelOn(checker, x, y), pixelOn(checker, x, y + 1)) << "row " << y;
            }
        }
    }
}

}  // namespace

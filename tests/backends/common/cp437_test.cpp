// Code page 437 both ways: every character code the screen can show is found
// again from its code point, which the key decoders rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "backends/common/Cp437.h"

namespace pixmar::platform {
namespace {

TEST(Cp437, EveryPrintableCodeComesBackFromItsCodePoint) {
    std::set<char32_t> seen;
    for (unsigned code = 0; code < 256; ++code) {
        char32_t u = cp437ToUnicode(static_cast<std::uint8_t>(code));
        // Code 0 shows as a blank, like the space; every other code has its own glyph.
        if (code != 0) {
            EXPECT_TRUE(seen.insert(u).second) << "code " << code << " shares its glyph";
        }
        if ((code >= 32 && code < 127) || code >= 128) {
            EXPECT_EQ(cp437FromUnicode(u), std::optional<std::uint8_t>(code)) << code;
        }
    }
    EXPECT_EQ(cp437FromUnicode(U'\u00E9'), 130);           // é
    EXPECT_EQ(cp437FromUnicode(U'\u20AC'), std::nullopt);  // no euro sign on the PC
}

TEST(Cp437, GlyphsAreWrittenAsUtf8) {
    std::string out;
    appendCp437AsUtf8(out, 'A');
    appendCp437AsUtf8(out, 0x82);  // é
    appendCp437AsUtf8(out, 0xDB);  // full block
    appendCp437AsUtf8(out, 0x01);  // smiling face
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x96\x88\xE2\x98\xBA");
}

}  // namespace
}  // namespace pixmar::platform

// The one UTF-8 decoder and encoder, and the PC key codes both key decoders use.
#include <gtest/gtest.h>

#include <string>

#include "platform/PcKeys.h"
#include "platform/Utf8.h"

namespace pixmar::platform {
namespace {

TEST(Utf8, DecodesWholeSequencesAndRefusesMalformedOnes) {
    struct Case {
        std::string bytes;
        std::optional<char32_t> codePoint;
    };
    const Case cases[] = {
        {"A", U'A'},
        {"\xC3\xA9", U'\u00E9'},
        {"\xE2\x82\xAC", U'\u20AC'},
        {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
        {"\xC0\xAF", std::nullopt},          // overlong slash
        {"\xE0\x80\xAF", std::nullopt},      // overlong, three bytes
        {"\xF0\x80\x80\xAF", std::nullopt},  // overlong, four bytes
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\xC3\x28", std::nullopt},          // not a continuation byte
        {"\x80", std::nullopt},              // a lone continuation byte
        {"\xE2\x82", std::nullopt},          // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.codePoint) << c.bytes;
}

TEST(Utf8, CharactersAreFoundInTextAndCutSequencesAreNot) {
    std::string text = "a\xC3\xA9\xE2\x82";
    auto a = utf8CharacterAt(text, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->codePoint, U'a');
    EXPECT_EQ(a->length, 1u);
    auto e = utf8CharacterAt(text, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codePoint, U'\u00E9');
    EXPECT_EQ(e->length, 2u);
    EXPECT_FALSE(utf8CharacterAt(text, 2));  // inside a sequence
    EXPECT_FALSE(utf8CharacterAt(text, 3));  // cut at the end of the text
}

TEST(Utf8, EncodingAndDecodingGoBothWays) {
    for (char32_t c :
         {U'\0', U'~', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
        std::string out;
        appendUtf8(out, c);
        ASSERT_EQ(out.size(), utf8SequenceLength(static_cast<std::uint8_t>(out[0])));
        EXPECT_EQ(decodeUtf8(out), c) << static_cast<std::uint32_t>(c);
    }
}

TEST(PcKeys, FunctionKeysAndAltKeysHaveTheirScanCodes) {
    EXPECT_EQ(pc::functionKey(1), 59);
    EXPECT_EQ(pc::functionKey(10), 68);
    EXPECT_EQ(pc::functionKey(11), 133);
    EXPECT_EQ(pc::functionKey(12), 134);
    struct Case {
        char c;
        std::optional<std::uint8_t> code;
    };
    for (Case c : {Case{'q', 16}, Case{'p', 25}, Case{'a', 30}, Case{'L', 38}, Case{'z', 44},
                   Case{'m', 50}, Case{'1', 120}, Case{'9', 128}, Case{'0', 129},
                   Case{'-', std::nullopt}, Case{' ', std::nullopt}})
        EXPECT_EQ(pc::altScanCode(c.c), c.code) << c.c;
}

}  // namespace
}  // namespace pixmar::platform

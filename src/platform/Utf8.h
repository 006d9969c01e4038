// UTF-8, decoded and encoded: the one decoder of the key decoders and of the
// names shown to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixmar::platform {

// How many bytes the sequence that starts with this byte has: 1 for ASCII, 2 to
// 4 for a lead byte, 0 for a continuation byte or a byte that never starts a
// sequence (0xC0, 0xC1, 0xF5 and above).
constexpr std::size_t utf8SequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point of one whole sequence (exactly utf8SequenceLength of its
// first byte long); empty when it is malformed, overlong, a surrogate or above
// U+10FFFF.
std::optional<char32_t> decodeUtf8(std::string_view sequence);

// The code point of the sequence at text[i] and its length; empty when the
// text there does not hold a valid sequence (one that is cut short included).
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;
};
std::optional<Utf8Character> utf8CharacterAt(std::string_view text, std::size_t i);

// Appends a code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace pixmar::platform

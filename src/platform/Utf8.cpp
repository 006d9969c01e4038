/*
 * Converts between UTF-8 bytes and code points, keeping no state between calls. utf8CharacterAt
 * cuts one sequence out of a longer text by its lead byte and hands it to decodeUtf8, which takes
 * a sequence of exactly that length; appendUtf8 goes the other way and picks the byte count from
 * the size of the value.
 */
#include "platform/Utf8.h"

namespace pixmar::platform {

std::optional<char32_t> decodeUtf8(std::string_view sequence) {
    if (sequence.empty()) return std::nullopt;
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(sequence[k]); };
    const std::size_t length = utf8SequenceLength(byte(0));
    if (length == 0 || length != sequence.size()) return std::nullopt;
    if (length == 1) return char32_t{byte(0)};
    // The mask keeps the payload bits of the lead byte, 0x7F >> 3 = 0x0F for three bytes. E2 82 AC
    // thus gives 0x2, then 0x82, then 0x20AC.
    std::uint32_t cp = byte(0) & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(k) & 0x3Fu);
    }
    // Two-byte sequences need no test, since utf8SequenceLength already refuses the leads 0xC0 and
    // 0xC1.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return std::nullopt;
    return static_cast<char32_t>(cp);
}

std::optional<Utf8Character> utf8CharacterAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) return std::nullopt;
    const std::size_t length = utf8SequenceLength(static_cast<std::uint8_t>(text[i]));
    if (length == 0 || i + length > text.size()) return std::nullopt;
    auto cp = decodeUtf8(text.substr(i, length));
    if (!cp) return std::nullopt;
    return Utf8Character{*cp, length};
}

void appendUtf8(std::string& out, char32_t cp) {
    auto put = [&out](std::uint32_t v) {
        out.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    };
    auto v = static_cast<std::uint32_t>(cp);
    if (v < 0x80) {
        put(v);
    } else if (v < 0x800) {
        put(0xC0 | (v >> 6));
        put(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        put(0xE0 | (v >> 12));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    } else {
        put(0xF0 | (v >> 18));
        put(0x80 | ((v >> 12) & 0x3F));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    }
}

}  // namespace pixmar::platform

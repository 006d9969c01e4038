/*
 * Turns numbers and raw names into text for the screen without keeping any state. The fixed-width
 * number fields share one routine, and names pass byte by byte through a filter that leaves
 * readable characters alone and spells out the rest.
 */
#include "base/TextFormat.h"

#include <cstdio>

#include "platform/Utf8.h"

namespace pixmar {

std::string numberField(std::int64_t value, std::size_t width) {
    // The magnitude in 64 unsigned bits, where the most negative value has one.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text = std::to_string(magnitude);
    text.insert(text.begin(), value < 0 ? '-' : ' ');
    // Pads only: a number longer than the field is kept whole, never cut.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

namespace {

// The buffer holds the backslash, the x, two digits and the final zero; an unsigned byte never
// needs a third digit.
void appendHexEscape(std::string& out, unsigned char byte) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    out += buffer;
}

}  // namespace

std::string cutToMaxText(std::string text) {
    // The test matters, since resize alone would lengthen a shorter text with zero bytes.
    if (text.size() > MaxText) text.resize(MaxText);
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string numberField16(std::int16_t value) { return numberField(value, 6); }
std::string numberField32(std::int32_t value) { return numberField(value, 12); }

std::string visibleName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Characters from U+00A0 up are shown as they are; C1 controls and
        // malformed bytes are not.
        if (auto c = b >= 0x80 ? platform::utf8CharacterAt(name, i) : std::nullopt;
            c && c->codePoint >= 0xA0) {
            out.append(name.substr(i, c->length));
            i += c->length;
            continue;
        }
        // Only one byte is consumed, so reading resumes at the very next one: U+0085, stored as C2
        // 85, comes out as \xC2\x85.
        appendHexEscape(out, b);
        ++i;
    }
    return out;
}

std::string quotedName(std::string_view name) { return "\u00AB " + visibleName(name) + " \u00BB"; }

}  // namespace pixmar

/*
 * Turns a browser key event into a one-byte key text by trying the cases in a fixed order: Ctrl
 * gives nothing, Alt looks at the physical position, then come named keys, function keys and
 * single characters. The first case that fits decides.
 */
#include "backends/web/WebKeys.h"

#include <array>

#include "backends/common/Cp437.h"
#include "platform/PcKeys.h"
#include "platform/Utf8.h"

namespace pixmar::platform {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t text;
};

constexpr std::array<NamedKey, 14> NamedKeys = {{
    {"Escape", 27},
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
    {"ArrowUp", pc::Up},
    {"ArrowDown", pc::Down},
    {"ArrowLeft", pc::Left},
    {"ArrowRight", pc::Right},
    {"Home", pc::Home},
    {"End", pc::End},
    {"PageUp", pc::PageUp},
    {"PageDown", pc::PageDown},
    {"Insert", pc::Insert},
    {"Delete", pc::Delete},
}};

// "F1" to "F12": the number, or 0.
int functionKeyNumber(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return 0;
        // "F12" gives 1, then 12; "F0" and "F13" are read as numbers too but fall outside the
        // range below.
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 ? n : 0;
}

// The letter or digit of a physical key: "KeyN" gives 'n', "Digit1" '1'.
std::optional<char> keyPosition(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return code[5];
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> keyTextForBrowserKey(std::string_view code, std::string_view key,
                                                 bool alt, bool ctrl) {
    if (ctrl) return std::nullopt;
    if (alt) {
        // A key with no letter or digit position goes on, so Alt with an arrow or F1 still gives
        // that key's plain code.
        if (auto position = keyPosition(code)) return pc::altScanCode(*position);
    }
    for (const NamedKey& named : NamedKeys)
        if (key == named.name) return named.text;
    if (int n = functionKeyNumber(key)) return pc::functionKey(n);
    // One character: its code in the PC set, if it has one.
    auto character = utf8CharacterAt(key, 0);
    // The character must fill the whole name: "é" is one character of two bytes and passes, while
    // "Shift" starts with a one-byte character but has five bytes.
    if (!character || character->length != key.size()) return std::nullopt;
    // Alt with a printable character outside the letter and digit positions, such as a punctuation
    // key, gives nothing.
    if (alt) return std::nullopt;
    return cp437FromUnicode(character->codePoint);
}

}  // namespace pixmar::platform

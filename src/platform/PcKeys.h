// The PC keyboard's scan codes: the key text of a key without a character code.
//
// Both key decoders (terminal and window) give keys the texts a PC keyboard
// gives: arrows, Home, End, Page Up/Down, Insert, Delete and F1 to F12 by their
// scan codes, and Alt with a letter or a digit by the scan code of its key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pixmar::platform::pc {

inline constexpr std::uint8_t Up = 72, Down = 80, Left = 75, Right = 77;
inline constexpr std::uint8_t Home = 71, End = 79, PageUp = 73, PageDown = 81, Insert = 82,
                              Delete = 83;
inline constexpr std::uint8_t F1 = 59, F6 = 64, F10 = 68, F11 = 133,
                              F12 = 134;  // F1..F10 consecutive

// F1 to F12 by number (1..12).
constexpr std::uint8_t functionKey(int n) {
    return n == 11 ? F11 : n == 12 ? F12 : static_cast<std::uint8_t>(F1 + (n - 1));
}

// Alt with a letter: the keys of each keyboard row have consecutive codes.
struct LetterRow {
    std::string_view letters;
    std::uint8_t firstCode;
};
inline constexpr std::array<LetterRow, 3> AltLetterRows = {
    {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}}};
inline constexpr std::uint8_t AltDigitOne = 120;  // Alt+1 .. Alt+9, then Alt+0 at 129

// The scan code of Alt with this letter (either case) or digit; empty for
// other characters.
constexpr std::optional<std::uint8_t> altScanCode(char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(AltDigitOne + (c - '1'));
    if (c == '0') return static_cast<std::uint8_t>(AltDigitOne + 9);
    for (const LetterRow& row : AltLetterRows)
        if (auto at = row.letters.find(c); at != std::string_view::npos)
            return static_cast<std::uint8_t>(row.firstCode + at);
    return std::nullopt;
}

}  // namespace pixmar::platform::pc

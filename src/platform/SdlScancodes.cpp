/*
 * Turns SDL keyboard input into one-byte key texts along two paths. keyTextForKeyDown goes by the
 * physical key and the modifiers; an empty result for a plain character leaves it to the text
 * path. There keyTextsForText decodes UTF-8 and looks up a CP437 code for each character.
 * dropsTextInput tells when that text is to be ignored, so that Alt with a letter does not count
 * twice. No state is kept between calls.
 */
#include "platform/SdlScancodes.h"

#include <array>

#include "platform/Cp437.h"

namespace pixmar::platform {

namespace {

struct ScanCodeEntry {
    SDL_Scancode key;
    std::uint8_t pc;
};

// The keys without a character code, by position.
constexpr std::array<ScanCodeEntry, 22> NavigationKeys = {{
    {SDL_SCANCODE_F1, 59},      {SDL_SCANCODE_F2, 60},       {SDL_SCANCODE_F3, 61},    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},      {SDL_SCANCODE_F6, 64},       {SDL_SCANCODE_F7, 65},    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},      {SDL_SCANCODE_F10, 68},      {SDL_SCANCODE_F11, 133},  {SDL_SCANCODE_F12, 134},
    {SDL_SCANCODE_HOME, 71},    {SDL_SCANCODE_UP, 72},       {SDL_SCANCODE_PAGEUP, 73}, {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_RIGHT, 77},   {SDL_SCANCODE_END, 79},      {SDL_SCANCODE_DOWN, 80},  {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_INSERT, 82},  {SDL_SCANCODE_DELETE, 83},
}};

// The keypad's keys where Num Lock off makes them navigation keys.
constexpr std::array<ScanCodeEntry, 10> KeypadNavigation = {{
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73}, {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_6, 77}, {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
}};

// The three letter rows of the PC keyboard and the first scan code of each.
struct LetterRow {
    std::string_view letters;
    std::uint8_t first;
};
constexpr std::array<LetterRow, 3> LetterRows = {{{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}}};

constexpr std::uint8_t AltDigitOne = 120;  // Alt+1; Alt+0 comes after Alt+9, at 129

template <std::size_t N>
std::optional<std::uint8_t> lookUp(const std::array<ScanCodeEntry, N>& table, SDL_Scancode scancode) {
    for (const auto& entry : table)
        if (entry.key == scancode) return entry.pc;
    return std::nullopt;
}

// Decodes one UTF-8 sequence at the start of text; advances past it. A
// malformed byte decodes as U+FFFD and is passed by alone.
char32_t decodeUtf8(std::string_view& text) {
    // The text must not be empty, as its first byte is read unchecked; the loop in keyTextsForText
    // sees to that.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    // Length 0 marks a byte that cannot start a sequence: a continuation byte, or 0xF8 and above.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > text.size()) {
        text.remove_prefix(1);
        return U'\uFFFD';
    }
    // The mask removes the length bits: C3 A9 keeps 3 from C3, and 3 * 64 + 0x29 gives U+00E9.
    char32_t cp = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            // Passes the lead byte alone, so that C3 41 still yields the letter A on the next
            // call.
            text.remove_prefix(1);
            return U'\uFFFD';
        }
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    text.remove_prefix(length);
    return cp;
}

std::optional<std::uint8_t> cp437For(char32_t cp) {
    if (cp >= 32 && cp < 127) return static_cast<std::uint8_t>(cp);
    // Starting at 128 means that codes 0 to 31 and 127 are never returned.
    for (int code = 128; code < 256; ++code)
        if (cp437ToUnicode(static_cast<std::uint8_t>(code)) == cp) return static_cast<std::uint8_t>(code);
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> pcScanCodeFor(SDL_Scancode scancode, bool numLock) {
    if (auto pc = lookUp(NavigationKeys, scancode)) return pc;
    // With Num Lock on, the keypad digits give nothing here and arrive as text instead.
    if (!numLock) return lookUp(KeypadNavigation, scancode);
    return std::nullopt;
}

// Goes by key position, not by the letter the user's layout prints there. Alt+S is index 1 in the
// row starting at 30, hence 31.
std::optional<std::uint8_t> altScanCodeFor(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        const char letter = static_cast<char>('A' + (scancode - SDL_SCANCODE_A));
        for (const auto& row : LetterRows)
            if (auto at = row.letters.find(letter); at != std::string_view::npos)
                return static_cast<std::uint8_t>(row.first + at);
    }
    // SDL numbers the digit keys 1 to 9 then 0, as the PC does.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
        return static_cast<std::uint8_t>(AltDigitOne + (scancode - SDL_SCANCODE_1));
    return std::nullopt;
}

std::optional<std::uint8_t> keyTextForKeyDown(SDL_Scancode scancode, std::uint16_t modifiers) {
    // Tested before Alt, so Ctrl+Alt gives nothing either.
    if (modifiers & KMOD_CTRL) return std::nullopt;
    // Alt with a key that is neither letter nor digit goes on to the switch: Alt+F1 still gives
    // 59.
    if (modifiers & KMOD_ALT)
        if (auto pc = altScanCodeFor(scancode)) return pc;
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        default: return pcScanCodeFor(scancode, (modifiers & KMOD_NUM) != 0);
    }
}

bool dropsTextInput(std::uint16_t modifiers) { return (modifiers & (KMOD_ALT | KMOD_CTRL)) != 0; }

std::string keyTextsForText(std::string_view utf8) {
    std::string keys;
    while (!utf8.empty())
        if (auto code = cp437For(decodeUtf8(utf8))) keys.push_back(static_cast<char>(*code));
    return keys;
}

}  // namespace pixmar::platform

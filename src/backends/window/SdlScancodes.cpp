/*
 * Maps SDL key events to one-byte key texts, splitting the work so that a key press gives its text
 * once. keyTextForKeyDown() handles keys known by position, trying Alt codes, then control keys,
 * then the navigation tables. Printable characters are left to keyTextsForText(), and
 * dropsTextInput() tells the caller when that text must be ignored. No state is kept between
 * calls.
 */
#include "backends/window/SdlScancodes.h"

#include <array>

#include "backends/common/Cp437.h"
#include "platform/PcKeys.h"
#include "platform/Utf8.h"

namespace pixmar::platform {

namespace {

struct ScanCodeEntry {
    SDL_Scancode key;
    std::uint8_t pc;
};

// The keys without a character code, by position.
constexpr std::array<ScanCodeEntry, 22> NavigationKeys = {{
    {SDL_SCANCODE_F1, pc::functionKey(1)},   {SDL_SCANCODE_F2, pc::functionKey(2)},
    {SDL_SCANCODE_F3, pc::functionKey(3)},   {SDL_SCANCODE_F4, pc::functionKey(4)},
    {SDL_SCANCODE_F5, pc::functionKey(5)},   {SDL_SCANCODE_F6, pc::functionKey(6)},
    {SDL_SCANCODE_F7, pc::functionKey(7)},   {SDL_SCANCODE_F8, pc::functionKey(8)},
    {SDL_SCANCODE_F9, pc::functionKey(9)},   {SDL_SCANCODE_F10, pc::functionKey(10)},
    {SDL_SCANCODE_F11, pc::functionKey(11)}, {SDL_SCANCODE_F12, pc::functionKey(12)},
    {SDL_SCANCODE_HOME, pc::Home},           {SDL_SCANCODE_UP, pc::Up},
    {SDL_SCANCODE_PAGEUP, pc::PageUp},       {SDL_SCANCODE_LEFT, pc::Left},
    {SDL_SCANCODE_RIGHT, pc::Right},         {SDL_SCANCODE_END, pc::End},
    {SDL_SCANCODE_DOWN, pc::Down},           {SDL_SCANCODE_PAGEDOWN, pc::PageDown},
    {SDL_SCANCODE_INSERT, pc::Insert},       {SDL_SCANCODE_DELETE, pc::Delete},
}};

// The keypad's keys where Num Lock off makes them navigation keys.
constexpr std::array<ScanCodeEntry, 10> KeypadNavigation = {{
    {SDL_SCANCODE_KP_7, pc::Home},
    {SDL_SCANCODE_KP_8, pc::Up},
    {SDL_SCANCODE_KP_9, pc::PageUp},
    {SDL_SCANCODE_KP_4, pc::Left},
    {SDL_SCANCODE_KP_6, pc::Right},
    {SDL_SCANCODE_KP_1, pc::End},
    {SDL_SCANCODE_KP_2, pc::Down},
    {SDL_SCANCODE_KP_3, pc::PageDown},
    {SDL_SCANCODE_KP_0, pc::Insert},
    {SDL_SCANCODE_KP_PERIOD, pc::Delete},
}};

// Scans in order and returns the first match; a key missing from the table gives an empty result.
template <std::size_t N>
std::optional<std::uint8_t> lookUp(const std::array<ScanCodeEntry, N>& table,
                                   SDL_Scancode scancode) {
    for (const auto& entry : table)
        if (entry.key == scancode) return entry.pc;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> pcScanCodeFor(SDL_Scancode scancode, bool numLock) {
    if (auto pc = lookUp(NavigationKeys, scancode)) return pc;
    // With Num Lock on, keypad 7 gives nothing here, so its digit can come from the text event;
    // with it off, the key is Home.
    if (!numLock) return lookUp(KeypadNavigation, scancode);
    return std::nullopt;
}

std::optional<std::uint8_t> altScanCodeFor(SDL_Scancode scancode) {
    // Relies on SDL numbering the letters consecutively: N is 13 after A, so 'a' + 13 is 'n',
    // which gives 49.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return pc::altScanCode(static_cast<char>('a' + (scancode - SDL_SCANCODE_A)));
    // SDL numbers the digit keys 1 to 9 then 0, as the PC does.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return pc::altScanCode(static_cast<char>('1' + (scancode - SDL_SCANCODE_1)));
    // Needs its own case because SDL puts 0 after 9, whereas the character '0' comes before '1'.
    if (scancode == SDL_SCANCODE_0) return pc::altScanCode('0');
    return std::nullopt;
}

std::optional<std::uint8_t> keyTextForKeyDown(SDL_Scancode scancode, std::uint16_t modifiers) {
    // Ctrl is tested first and wins over Alt, so Ctrl+Alt+N gives no key text.
    if (modifiers & KMOD_CTRL) return std::nullopt;
    // A key without an Alt code falls through and acts as if Alt were not held: Alt+F1 still gives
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

// Has to cover the modifiers that keyTextForKeyDown() treats specially: Alt+N has already given 49
// there, and its text would add an n.
bool dropsTextInput(std::uint16_t modifiers) { return (modifiers & (KMOD_ALT | KMOD_CTRL)) != 0; }

std::string keyTextsForText(std::string_view utf8) {
    std::string keys;
    for (std::size_t i = 0; i < utf8.size();) {
        // A malformed byte is passed by alone and gives no key.
        auto character = utf8CharacterAt(utf8, i);
        if (!character) {
            ++i;
            continue;
        }
        // Advances by the encoded length before the lookup, so a character outside the PC set is
        // skipped whole. The two bytes C3 A9 become one key text.
        i += character->length;
        if (auto code = cp437FromUnicode(character->codePoint))
            keys.push_back(static_cast<char>(*code));
    }
    return keys;
}

}  // namespace pixmar::platform

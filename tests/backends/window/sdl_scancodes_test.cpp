/*
 * Tests how SDL keyboard input becomes the one-byte key texts of a PC keyboard. A text can come
 * from the key-down event, as for arrows, Enter or Alt with a letter, or from the text input
 * event, as for plain characters. The cases fix which of the two answers, so that one key press
 * does not count twice: Alt+N gives its scan code on key-down and its text input is dropped, while
 * a plain N gives nothing until its text arrives.
 */
#include "backends/window/SdlScancodes.h"

#include <gtest/gtest.h>

#include <set>

namespace pixmar::platform {
namespace {

struct KeyDownCase {
    const char* name;
    SDL_Scancode key;
    std::uint16_t modifiers;
    // Empty when the key-down itself gives no key text, which is not the same as a key text of 0.
    std::optional<std::uint8_t> text;
};

// Scan codes of the PC keyboard: arrows, the editing block, F1 to F12, and
// Alt with the corners of the three letter rows and the digit row.
const KeyDownCase KeyDownCases[] = {
    {"Up", SDL_SCANCODE_UP, KMOD_NONE, 72},
    {"Down", SDL_SCANCODE_DOWN, KMOD_NONE, 80},
    {"Left", SDL_SCANCODE_LEFT, KMOD_NONE, 75},
    {"Right", SDL_SCANCODE_RIGHT, KMOD_NONE, 77},
    {"Home", SDL_SCANCODE_HOME, KMOD_NONE, 71},
    {"End", SDL_SCANCODE_END, KMOD_NONE, 79},
    {"PageUp", SDL_SCANCODE_PAGEUP, KMOD_NONE, 73},
    {"PageDown", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 81},
    {"Insert", SDL_SCANCODE_INSERT, KMOD_NONE, 82},
    {"Delete", SDL_SCANCODE_DELETE, KMOD_NONE, 83},
    {"F1", SDL_SCANCODE_F1, KMOD_NONE, 59},
    {"F10", SDL_SCANCODE_F10, KMOD_NONE, 68},
    {"F11", SDL_SCANCODE_F11, KMOD_NONE, 133},
    {"F12", SDL_SCANCODE_F12, KMOD_NONE, 134},
    {"ShiftedArrowKeepsItsCode", SDL_SCANCODE_UP, KMOD_LSHIFT, 72},
    {"Escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, 27},
    {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, 13},
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13},
    {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8},
    {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, 9},
    {"AltN", SDL_SCANCODE_N, KMOD_LALT, 49},
    {"RightAltN", SDL_SCANCODE_N, KMOD_RALT, 49},
    {"AltQ", SDL_SCANCODE_Q, KMOD_LALT, 16},
    {"AltP", SDL_SCANCODE_P, KMOD_LALT, 25},
    {"AltA", SDL_SCANCODE_A, KMOD_LALT, 30},
    {"AltL", SDL_SCANCODE_L, KMOD_LALT, 38},
    {"AltZ", SDL_SCANCODE_Z, KMOD_LALT, 44},
    {"AltM", SDL_SCANCODE_M, KMOD_LALT, 50},
    {"AltShiftN", SDL_SCANCODE_N, KMOD_LALT | KMOD_LSHIFT, 49},
    {"Alt1", SDL_SCANCODE_1, KMOD_LALT, 120},
    {"Alt9", SDL_SCANCODE_9, KMOD_LALT, 128},
    {"Alt0", SDL_SCANCODE_0, KMOD_LALT, 129},
    {"KeypadUpWithoutNumLock", SDL_SCANCODE_KP_8, KMOD_NONE, 72},
    {"KeypadDeleteWithoutNumLock", SDL_SCANCODE_KP_PERIOD, KMOD_NONE, 83},
    {"KeypadInsertWithoutNumLock", SDL_SCANCODE_KP_0, KMOD_NONE, 82},
    // Keys whose text comes from TEXTINPUT, or that give none.
    {"KeypadDigitWithNumLock", SDL_SCANCODE_KP_8, KMOD_NUM, std::nullopt},
    {"PlainLetter", SDL_SCANCODE_N, KMOD_NONE, std::nullopt},
    {"PlainDigit", SDL_SCANCODE_1, KMOD_NONE, std::nullopt},
    {"ShiftedLetter", SDL_SCANCODE_N, KMOD_LSHIFT, std::nullopt},
    {"CtrlLetter", SDL_SCANCODE_N, KMOD_LCTRL, std::nullopt},
    {"CtrlAltDigit", SDL_SCANCODE_1, KMOD_LCTRL | KMOD_LALT, std::nullopt},
    {"AltPunctuation", SDL_SCANCODE_COMMA, KMOD_LALT, std::nullopt},
    {"ModifierAlone", SDL_SCANCODE_LALT, KMOD_LALT, std::nullopt},
    {"Space", SDL_SCANCODE_SPACE, KMOD_NONE, std::nullopt},
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside KeyDownCase;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const KeyDownCase& c, std::ostream* out) { *out << c.name; }

class KeyDownTest : public ::testing::TestWithParam<KeyDownCase> {};

TEST_P(KeyDownTest, GivesTheKeyTextOfThePcKeyboard) {
    const KeyDownCase& c = GetParam();
    EXPECT_EQ(keyTextForKeyDown(c.key, c.modifiers), c.text);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDownTest, ::testing::ValuesIn(KeyDownCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AltScanCode, EveryLetterAndDigitHasItsOwnCodeInTheRowRanges) {
    std::set<std::uint8_t> codes;
    // SDL numbers these keys without a gap: A to Z are 4 to 29, 1 to 9 are 30 to 38 and 0 is 39.
    for (int k = SDL_SCANCODE_A; k <= SDL_SCANCODE_0; ++k) {
        auto code = altScanCodeFor(static_cast<SDL_Scancode>(k));
        ASSERT_TRUE(code.has_value()) << "scancode " << k;
        // The ranges hold 10, 9, 7 and 10 codes, 36 together, so 36 distinct codes inside them use
        // up every place in the rows.
        const bool inRow = (*code >= 16 && *code <= 25) || (*code >= 30 && *code <= 38) ||
                           (*code >= 44 && *code <= 50) || (*code >= 120 && *code <= 129);
        EXPECT_TRUE(inRow) << "scancode " << k << " gives " << int{*code};
        codes.insert(*code);
    }
    EXPECT_EQ(codes.size(), 36u);  // 26 letters and 10 digits
}

TEST(TextInput, IsDroppedWhileAltOrCtrlIsHeld) {
    EXPECT_FALSE(dropsTextInput(KMOD_NONE));
    // Shift and the lock keys still type characters; were Num Lock to count here, typing would
    // stop for as long as it is on.
    EXPECT_FALSE(dropsTextInput(KMOD_LSHIFT | KMOD_CAPS | KMOD_NUM));
    EXPECT_TRUE(dropsTextInput(KMOD_LALT));
    EXPECT_TRUE(dropsTextInput(KMOD_RALT));
    EXPECT_TRUE(dropsTextInput(KMOD_RCTRL));
}

struct TextCase {
    const char* name;
    const char* utf8;
    // One byte per key text, in the PC set and not in UTF-8: the two bytes of e acute become the
    // single byte 0x82.
    std::string keys;
};

// The malformed text is written as two literals because in a single one the hex escape would take
// the b as a further digit.
const TextCase TextCases[] = {
    {"Digit", "1", "1"},
    {"Printable", "a Z~", "a Z~"},
    {"AccentedLetterAsPcCharacter", "\u00E9", "\x82"},      // e acute is 130 in the PC set
    {"LastPcCharacter", "\u00A0", "\xFF"},                  // no-break space is 255
    {"CharacterOutsideThePcSetDropped", "a\u20ACb", "ab"},  // no euro sign in the PC set
    {"MalformedByteDropped",
     "a\xFF"
     "b",
     "ab"},
    {"TruncatedSequenceDropped", "a\xC3", "a"},
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, GivesOneKeyTextPerCharacter) {
    EXPECT_EQ(keyTextsForText(GetParam().utf8), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextTest, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixmar::platform

// Key texts for the keys typed in a window, from SDL's key events.
//
// A PC keyboard gives each key its character code or, for a key without one,
// its scan code. SDL gives a window two kinds of event for one key: a
// KEYDOWN naming the physical key (an SDL_Scancode, a USB usage number) and,
// for printable characters, a TEXTINPUT holding the text the key produced in
// the user's layout. Printable characters are taken from the text; the other
// keys from the physical key through the table below. Both the USB usages and
// the PC scan codes name key positions, so Alt with the key at the position of
// N gives 49 whatever the layout prints on it.
//
// Nothing here calls SDL: only its key numbers are used.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixmar::platform {

// The PC scan code of a key without a character code: arrows, Home, End,
// Page Up, Page Down, Insert, Delete, F1 to F12. The keypad's navigation keys
// give the same codes when Num Lock is off. Empty for every other key.
std::optional<std::uint8_t> pcScanCodeFor(SDL_Scancode scancode, bool numLock);

// The PC scan code that Alt with a letter or a digit gives: the letter row
// from Q is 16 to 25, from A 30 to 38, from Z 44 to 50; digits 1 to 9 and 0
// are 120 to 129. Empty for other keys.
std::optional<std::uint8_t> altScanCodeFor(SDL_Scancode scancode);

// The key text of a KEYDOWN with the modifiers in force: Alt with a letter or
// digit as above, the control keys Escape (27), Enter (13), Backspace (8) and
// Tab (9) by their character codes, the keys of pcScanCodeFor by their scan
// codes. Empty for a key whose text comes from TEXTINPUT, for a modifier key,
// and for combinations with Ctrl.
std::optional<std::uint8_t> keyTextForKeyDown(SDL_Scancode scancode, std::uint16_t modifiers);

// True when a TEXTINPUT that follows a KEYDOWN with these modifiers is to be
// dropped: with Alt or Ctrl held the key has given its key text (or none)
// through the KEYDOWN, and the text would give a second key.
bool dropsTextInput(std::uint16_t modifiers);

// The key texts of a TEXTINPUT's UTF-8 text, one per character: ASCII
// characters from 32 to 126 as they are, others as their code in the PC
// character set; characters that set has not are left out.
std::string keyTextsForText(std::string_view utf8);

}  // namespace pixmar::platform

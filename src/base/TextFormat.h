// Small text helpers shared by the screens and the messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixmar {

// Texts are single-byte strings of at most 80 characters; every copy or
// concatenation of the classic texts is cut there, so that a long picture name
// gives the same screens and the same file names as on the classic path.
inline constexpr std::size_t MaxText = 80;
std::string cutToMaxText(std::string text);

// A to Z lower-cased; every other byte, accented letters included, unchanged.
std::string asciiLower(std::string_view text);

// A signed 16-bit number right-justified in 6 characters, the sign ("-" or a
// blank) directly before the digits: 320 gives "   320", -200 "  -200".
std::string numberField16(std::int16_t value);
// The same for 32 bits in 12 characters.
std::string numberField32(std::int32_t value);

// Any number, right-justified in at least `width` characters in the same way.
std::string numberField(std::int64_t value, std::size_t width);

// A file name fit to be shown on a terminal: control characters, C1 controls
// and bytes that are not UTF-8 are written as \xNN.
std::string visibleName(std::string_view name);

// The same, inside French quotes: « name ».
std::string quotedName(std::string_view name);

}  // namespace pixmar

// The PC character set (code page 437) as Unicode, for back ends that show the
// text screen on a UTF-8 device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixmar::platform {

// The Unicode code point that the PC screen shows for a character code.
char32_t cp437ToUnicode(std::uint8_t code);

// Appends the UTF-8 form of the character code's glyph to out.
void appendCp437AsUtf8(std::string& out, std::uint8_t code);

// The character code that shows this code point: printable ASCII (32 to 126)
// as it is, others from 128 up; empty where the PC set has no such character.
std::optional<std::uint8_t> cp437FromUnicode(char32_t codePoint);

}  // namespace pixmar::platform

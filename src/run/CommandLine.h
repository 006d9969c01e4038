// The command line: the command tail, the picture name cut out of it, and the
// one way any phase asks about an option.
//
// Options are not parsed into tokens. An option is a fixed text beginning with
// "/", present when hasOption finds it in the tail after the picture name.
#pragma once

#include <string>
#include <string_view>

namespace pixmar {

inline constexpr std::size_t MaxText = 80;

// At most 80 characters, A to Z lower-cased, leading blanks removed, one blank
// appended when shorter than 80.
struct CommandTail {
    std::string text;
};

CommandTail normaliseCommandTail(std::string_view rawTail);

// The first word of the tail, possibly empty (no picture: the banner).
std::string pictureNameOf(const CommandTail& tail);

// Searches the tail after the picture name and the blank behind it, in one
// forward pass: a mismatch drops the partial match and moves on to the next
// character, which is not compared again with the option's first character.
// So "//1" does not hold "/1", and "/a/a-3" holds "/a" but not "/a-3".
bool hasOption(const CommandTail& tail, std::string_view option);

// Texts are single-byte strings cut at 80 characters.
std::string cutToMaxText(std::string text);

}  // namespace pixmar

// The options: fixed texts beginning with "/", asked of the command tail.
//
// Options are not parsed into tokens. An option is present when hasOption finds
// its text in the option text after the picture name; every answer is the same
// for the whole run, so readOptions asks them all once, at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/RunContext.h"

namespace pixmar {

// Searches the option text (never the picture's name, which may hold "/" in a
// path), in one forward pass: a mismatch drops the partial match and moves on
// to the next character, which is not compared again with the option's first
// character.
// So "//1" does not hold "/1", and "/a/a-3" holds "/a" but not "/a-3".
bool hasOption(const CommandTail& tail, std::string_view option);

// Every option text of the programs, as the usage lists them: the one list
// that tells an option from a word that does nothing. "/d" (the grey dithered
// onto the levels) and "/f" (any picture fitted to the GROB) are among them.
inline constexpr auto OptionTexts = std::to_array<std::string_view>({
    "/1",  "/2",  "/3",  "/4", "/5", "/a", "/s", "/c", "/a-3", "/a-2", "/a-1", "/a0", "/a1",
    "/a2", "/a3", "/a4", "/g", "/t", "/p", "/v", "/d", "/f",   "/i",   "/b",   "/e",
});

// A word of the option text, by its place in it.
struct TailWord {
    std::size_t position = 0;
    std::size_t length = 0;
    friend bool operator==(const TailWord&, const TailWord&) = default;
};

// The blank-separated words of the option text in which hasOption's search,
// run over the word alone, finds none of the OptionTexts: words that do
// nothing. A word that holds an option text among other characters ("/cz")
// is not one of them.
std::vector<TailWord> wordsWithoutOption(const CommandTail& tail);

// "/a-3" -90, "/a-2" -70, "/a-1" -50, "/a0" -30, "/a1" -20, "/a2" -10, "/a3" +10,
// "/a4" +20, asked in that order, the last found winning; 0 without any.
std::int16_t thresholdOffsetOf(const CommandTail& tail);

// Every option answer, asked in the order the run first needs them.
Options readOptions(const CommandTail& tail);

}  // namespace pixmar

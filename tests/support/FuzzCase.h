// One whole run of either program, described by a few bytes: the input of the
// fuzz target, and of the tests that replay its corpus and its findings on the
// in-memory platform.
//
// Input layout (every field may be cut short; what is missing is empty or 0):
//
//   byte 0     mode
//                bit 0     the build: 0 pixmar (four levels), 1 pixmar-mono
//                bit 1     the picture: 0 the rest of the input as it is (a
//                          file made by a real tool, or any bytes), 1 made here
//                bits 2-4  made picture's width: 320 640 320 640 960 1280 2560 336
//                bits 5-7  made picture's height, 1 to 8 rows
//   byte 1     a key that arrives during the polls (0: none; 27 is Escape)
//   bytes 2-3  when it arrives: at servicing 1 + n of the keyboard, n
//              little-endian; the keyboard is serviced once every 64 polls
//   options    up to the first line feed: the command line after the name
//              "pic", as typed (the run lower-cases and cuts it)
//   answers    up to the next line feed: the keys the adjustment phase's
//              questions take, in order, the first 8 only (every question
//              costs two passes over the page); once they are used up, input
//              ends
//   picture    the rest: "pic.bmp" itself, or the bytes a made picture's
//              palette and pixels are filled from, in turn and over again
//
// A made picture has a valid 8-bit header, 256 palette entries and exactly the
// pixel bytes its header declares, so that nearly every input reaches the scan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/RunContext.h"

namespace pixmar::testing {

struct FuzzCase {
    LevelSet levels = LevelSet::FourLevels;
    std::uint8_t pressedKey = 0;
    std::uint64_t pressedAtServicing = 1;
    std::string options;
    std::string answers;
    std::vector<std::uint8_t> picture;  // the whole file "pic.bmp"
};

// Polls between two servicings of the keyboard: far cheaper page passes than
// servicing at every poll, and a key still lands anywhere in a run.
inline constexpr std::uint32_t FuzzPollsPerService = 64;
inline constexpr std::size_t FuzzMaxAnswers = 8;

FuzzCase decodeFuzzCase(std::span<const std::uint8_t> input);

// The scan takes one step per pixel the header declares (up to the canvas's
// limit), reading the file at each, whatever the file holds: a header that
// declares a large picture costs a long scan however short the input. The fuzz
// target leaves out pictures that declare more pixels than its largest made
// one, 2,560 x 8, so that every execution stays cheap (the scan's own tests
// take larger ones).
inline constexpr std::int64_t FuzzMaxDeclaredPixels = 2560 * 8;
bool declaresSmallPicture(const FuzzCase& c);

// What the run did, and the first rule of a sound run that it broke, if any:
//   - it ends with exit code 0 or 1, back in text mode;
//   - the picture's bytes are unchanged, and no file is left but it, "pic.gfx"
//     and, under "/v", "pic.gfx.png";
//   - every word of the options that holds no option is told, one message
//     each, first; no message holds a control character;
//   - exit 1 gives one message more and no output file;
//   - exit 0 gives no other message and, unless Escape came, a whole GROB of
//     one of the four sizes of the build and, under "/v", a PNG.
struct FuzzOutcome {
    int exitCode = -1;
    std::vector<std::string> errors;  // every message, the notices first
    std::size_t notices = 0;          // the words without option
    std::size_t questions = 0;
    bool escapeSeen = false;
    std::optional<std::vector<std::uint8_t>> output;   // "pic.gfx"
    std::optional<std::vector<std::uint8_t>> preview;  // "pic.gfx.png"
    std::optional<std::string> brokenRule;
};

FuzzOutcome runFuzzCase(const FuzzCase& c);

}  // namespace pixmar::testing

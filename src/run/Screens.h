// The two text screens that end every run: the banner (no picture named) and
// the closing screen (after a conversion, completed or not).
#pragma once

#include <array>
#include <string>

#include "platform/Video.h"

namespace pixmar {

// The banner's five lines of 72 characters, in code page 437: the frame of
// shade blocks (177 medium, 178 dark) around the title and the credit line.
std::array<std::string, 5> bannerLines();

// Rows 0 to 4 in light green on a cleared screen, cursor left at row 7. The
// screen mode is not changed.
void showBanner(platform::Video& video);

// Text mode, the closing message in white on row 0, cursor left at row 5.
void showClosingScreen(platform::Video& video);

}  // namespace pixmar

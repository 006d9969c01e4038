// Where the 320 x 200 page goes in a window of a given size.
//
// The page is always scaled by whole numbers, so that every page pixel is a
// block of equal screen pixels and the picture stays crisp, and it is centred
// with black bars around it.
//
// The screens the pictures were drawn for showed 320 x 200 at 4:3, each pixel
// 1.2 times as tall as wide. Whole numbers give that shape exactly only with
// pixels 5m wide and 6m tall (320 x 5m : 200 x 6m = 4 : 3), so from a window of
// 1600 x 1200 on the page is shown at 4:3 with every row the same height. In a
// smaller window the pixels are square, k x k with the largest k that fits
// (at least 1, the page then cut at the edges of a window under 320 x 200).
#pragma once

#include "backends/common/Rect.h"

namespace pixmar::platform {

using PageRect = Rect;  // in window pixels

// The square-pixel factor a window opens with: 960 x 600.
inline constexpr int InitialPixelScale = 3;

PageRect pageRectFor(int windowWidth, int windowHeight);

}  // namespace pixmar::platform

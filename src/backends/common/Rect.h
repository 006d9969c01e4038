// A rectangle on a device: the terminal's cells or a window's pixels.
#pragma once

namespace pixmar::platform {

struct Rect {
    int x = 0;  // left edge
    int y = 0;  // top edge
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace pixmar::platform

// The page as an image of the kitty graphics protocol (kitty, WezTerm,
// Konsole, Ghostty).
//
// An image is sent as application program commands, its pixels in base64 over
// one or more of them:
//
//   ESC _ G a=T,f=24,s=W,v=H,i=N,o=z,C=1,q=2,m=1 ; <base64> ESC \   the first chunk
//   ESC _ G m=1 ; <base64> ESC \                                   more follow
//   ESC _ G m=0 ; <base64> ESC \                                   the last chunk
//
// a=T transmits the image and shows it at the cursor, C=1 leaves the cursor
// where it is, q=2 asks the terminal for no reply at all (a reply would come
// in among the keys). f=24 is 8-bit red, green, blue per pixel, rows top to
// bottom; s and v are its width and height in screen pixels; i=N is the
// image's number, by which it is deleted (a=d,d=I,i=N: the image and its
// placements) or all images with it (a=d,d=A). o=z: the pixels are a zlib
// stream (writeZlib), a page at scale 2 some tens of kilobytes where its
// pixels are 768 KB. A chunk holds at most 4096
// characters of base64, a multiple of 4 in every chunk but the last; m=0 ends
// the image (an image of one chunk has m=0 in its first command).
//
// Every pixel is the exact colour of its palette entry, its 6-bit components
// widened to 8 bits as the window does (scale6To8). The picture is the page
// scaled by a whole number: screen pixel (x, y) shows page pixel
// (x / scale, y / scale).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace pixmar::platform {

// The base64 characters of one chunk, at most.
inline constexpr std::size_t KittyChunkBytes = 4096;

// Deletes every image and frees its data.
inline constexpr char KittyDeleteAll[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

class KittyEncoder {
public:
    // Appends image `id` of screen rows [top, bottom) of the page at `scale`,
    // all 320 * scale columns wide, shown at the cursor. Nothing for an empty
    // range.
    void encode(const Canvas& canvas, int scale, int top, int bottom, std::uint32_t id,
                std::string& out);

private:
    std::vector<std::uint8_t> rgb_;     // the image's pixels, kept between calls
    std::vector<std::uint8_t> packed_;  // and packed
};

// Appends the command that deletes image `id` and its placements.
void appendKittyDelete(std::uint32_t id, std::string& out);

}  // namespace pixmar::platform
